// The setup page at 760 × 480 in Debian's chromium, served from 127.0.0.1 under the shell's content
// security policy: in a plain browser (the fake bridge) and as the shell runs it (an init script provides
// the shell's global object, whose answers the test hands out).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, servirPrevia, novaPagina, violacoes, fotografar, esperarAte } from './apoio.mjs';

let navegador;
let previa;

before(async () => {
  navegador = await abrirNavegador();
  previa = await servirPrevia();
});

after(async () => {
  await navegador?.close();
  previa?.servidor.close();
});

const RUBI = 'rgb(224, 139, 120)';

async function abrir({ consulta = '', casca = null, reducedMotion } = {}) {
  const aberta = await novaPagina(navegador, { largura: 760, altura: 480, reducedMotion });
  await aberta.pagina.addInitScript(contarEntradas);
  if (casca) await aberta.pagina.addInitScript(cascaFalsa, casca);
  await aberta.pagina.goto(`${previa.endereco}/instalador.html${consulta}`);
  return aberta;
}

// The card's entrances ("subir") that start and that end, counted from the page's first draw on.
function contarEntradas() {
  window.__entradas = { inicios: 0, fins: 0 };
  document.addEventListener('animationstart', (e) => void (e.animationName === 'subir' && window.__entradas.inicios++));
  document.addEventListener('animationend', (e) => void (e.animationName === 'subir' && window.__entradas.fins++));
}

// The counts once the first frames are drawn and every entrance under way has finished.
const entradas = (pagina) =>
  pagina.evaluate(async () => {
    const quadro = () => new Promise((pronto) => requestAnimationFrame(pronto));
    await quadro();
    await quadro();
    await Promise.all(document.getAnimations().filter((a) => a.animationName === 'subir').map((a) => a.finished.catch(() => {})));
    await quadro();
    return window.__entradas;
  });

// The shell's global object for the setup window: every call is recorded; `estado_instalador` answers
// { instalado } at once (or, with `naEntrada`, when the first card's entrance starts), the others stay
// pending until the test answers them through `window.__teste`.
function cascaFalsa({ instalado, naEntrada = false }) {
  const teste = { chamadas: [], pendentes: [], progresso: { fase: '' }, fechou: 0, minimizou: 0 };
  window.__teste = teste;
  const invoke = (comando) => {
    teste.chamadas.push(comando);
    if (comando === 'estado_instalador' && naEntrada) {
      return new Promise((resolver) => document.addEventListener('animationstart', () => resolver({ instalado }), { once: true }));
    }
    if (comando === 'estado_instalador') return Promise.resolve({ instalado });
    if (comando === 'progresso_instalador') return Promise.resolve(teste.progresso);
    return new Promise((resolver, rejeitar) => teste.pendentes.push({ comando, resolver, rejeitar }));
  };
  teste.responder = (comando, valor, recusar = false) => {
    const i = teste.pendentes.findIndex((p) => p.comando === comando);
    if (i < 0) return false;
    const [pendente] = teste.pendentes.splice(i, 1);
    (recusar ? pendente.rejeitar : pendente.resolver)(valor);
    return true;
  };
  window.__CASCA__ = Object.freeze({
    invoke,
    janelaAtual: Object.freeze({
      rotulo: 'instalador',
      minimize: async () => void teste.minimizou++,
      close: async () => void teste.fechou++,
    }),
  });
}

const cartao = (pagina) =>
  pagina.evaluate(() => {
    const palco = document.querySelector('main.palco-i');
    const card = palco?.querySelector('.cartao-i');
    return {
      titulo: card?.querySelector('h1')?.textContent ?? null,
      texto: card?.querySelector('.texto-i')?.textContent ?? null,
      fase: card?.querySelector('.fase-i')?.textContent ?? null,
      botoes: [...(card?.querySelectorAll('button') ?? [])].map((b) => b.textContent),
      fixo: palco?.classList.contains('fixo') ?? null,
      animacao: card ? getComputedStyle(card).animationName : null,
    };
  });

// A screenshot once the card's entrance has played.
async function foto(pagina, nome) {
  await pagina.evaluate(() =>
    Promise.all(document.getAnimations().filter((a) => a.animationName === 'subir').map((a) => a.finished.catch(() => {}))),
  );
  await fotografar(pagina, nome);
}

const responder = (pagina, comando, valor, recusar = false) =>
  pagina.evaluate(([c, v, r]) => window.__teste.responder(c, v, r), [comando, valor, recusar]);

const pendente = (pagina, comando) =>
  esperarAte(pagina, (c) => window.__teste.pendentes.some((p) => p.comando === c), { arg: comando, descricao: comando });

test('in a plain browser: the welcome, then "Instalar" runs the fake install through both phases to the ready card', async () => {
  const { pagina, registro, contexto } = await abrir();
  await esperarAte(pagina, () => document.querySelector('.cartao-i h1')?.textContent === 'Bem-vindo ao Orvel RP');
  assert.deepEqual((await cartao(pagina)).botoes, ['Instalar']);
  assert.equal(await pagina.locator('.nota-i').textContent(), 'Cria atalhos na Área de Trabalho e no menu Iniciar.');
  await foto(pagina, 'instalador-inicio');

  await pagina.getByRole('button', { name: 'Instalar' }).click();
  await esperarAte(pagina, () => document.querySelector('.fase-i')?.textContent === 'Preparando…', { descricao: 'preparando' });
  assert.equal(await pagina.locator('[role="progressbar"][aria-busy="true"].indefinida').count(), 1);
  await foto(pagina, 'instalador-preparando');
  await esperarAte(pagina, () => document.querySelector('.fase-i')?.textContent === 'Instalando o launcher…', { descricao: 'instalando' });
  await esperarAte(pagina, () => document.querySelector('.cartao-i h1')?.textContent === 'Tudo pronto', { descricao: 'pronto' });
  assert.deepEqual((await cartao(pagina)).botoes, ['Abrir o launcher']);
  await foto(pagina, 'instalador-pronto');

  assert.deepEqual(await violacoes(pagina, registro), []);
  assert.deepEqual(registro.erros, []);
  await contexto.close();
});

test('in a plain browser with "instalado" in the query: the installed welcome', async () => {
  const { pagina, contexto } = await abrir({ consulta: '?instalado' });
  await esperarAte(pagina, () => document.querySelectorAll('.cartao-i button').length === 2, { descricao: 'two buttons' });
  const visto = await cartao(pagina);
  assert.equal(visto.texto, 'O launcher já está instalado neste computador.');
  assert.deepEqual(visto.botoes, ['Abrir o launcher', 'Instalar de novo']);
  await foto(pagina, 'instalador-instalado');
  await contexto.close();
});

test('the first card plays its entrance once and to its end, whatever the answer of estado_instalador brings', async () => {
  const casos = [
    ['plain browser', {}],
    ['plain browser, installed', { consulta: '?instalado' }],
    ['shell', { casca: { instalado: false } }],
    ['shell, installed', { casca: { instalado: true } }],
    ['shell, answer during the entrance', { casca: { instalado: false, naEntrada: true } }],
  ];
  for (const [nome, opcoes] of casos) {
    const { pagina, registro, contexto } = await abrir(opcoes);
    await esperarAte(pagina, () => document.querySelector('.cartao-i') !== null, { descricao: `${nome}: card` });
    assert.deepEqual(await entradas(pagina), { inicios: 1, fins: 1 }, nome);
    if (opcoes.casca) assert.deepEqual(await pagina.evaluate(() => window.__teste.chamadas), ['estado_instalador'], nome);
    assert.deepEqual(registro.erros, [], nome);
    await contexto.close();
  }
});

test('in the shell: every phase, the error card in --rubi, retry, and the window closing after abrir_launcher answers', async () => {
  const { pagina, registro, contexto } = await abrir({ casca: { instalado: false } });
  await esperarAte(pagina, () => window.__teste.chamadas.includes('estado_instalador'));
  await esperarAte(pagina, () => document.querySelector('.cartao-i h1') !== null);

  await pagina.getByRole('button', { name: 'Instalar' }).click();
  await pendente(pagina, 'instalar_launcher');
  let visto = await cartao(pagina);
  assert.equal(visto.titulo, 'Instalando o Orvel RP');
  assert.equal(visto.texto, 'Só um instante. Não feche esta janela.');
  assert.equal(visto.fase, 'Preparando…');
  assert.deepEqual(visto.botoes, []);
  assert.equal(visto.fixo, false);
  assert.equal(visto.animacao, 'subir');

  // A progress reading redraws the card without replaying its entrance.
  await pagina.evaluate(() => (window.__teste.progresso = { fase: 'instalando' }));
  await esperarAte(pagina, () => document.querySelector('.fase-i')?.textContent === 'Instalando o launcher…', { descricao: 'fase instalando' });
  visto = await cartao(pagina);
  assert.equal(visto.fixo, true);
  assert.equal(visto.animacao, 'none');
  // An idle reading leaves the phase on screen.
  await pagina.evaluate(() => (window.__teste.progresso = { fase: '' }));
  await pagina.waitForTimeout(1200);
  assert.equal((await cartao(pagina)).fase, 'Instalando o launcher…');
  await foto(pagina, 'instalador-instalando');

  await responder(pagina, 'instalar_launcher', 'erro_instalar');
  await esperarAte(pagina, () => document.querySelector('.erro-i') !== null, { descricao: 'error card' });
  visto = await cartao(pagina);
  assert.equal(visto.titulo, 'Não deu certo');
  assert.equal(visto.texto, 'A instalação não terminou. Feche o launcher, se estiver aberto, e tente de novo.');
  assert.equal(await pagina.locator('.erro-i').evaluate((p) => getComputedStyle(p).color), RUBI);
  assert.deepEqual(visto.botoes, ['Tentar de novo']);
  await foto(pagina, 'instalador-erro');

  await pagina.getByRole('button', { name: 'Tentar de novo' }).click();
  await pendente(pagina, 'instalar_launcher');
  visto = await cartao(pagina);
  assert.equal(visto.titulo, 'Instalando o Orvel RP');
  assert.equal(visto.animacao, 'subir');
  await responder(pagina, 'instalar_launcher', 'pronto');
  await esperarAte(pagina, () => document.querySelector('.cartao-i h1')?.textContent === 'Tudo pronto', { descricao: 'pronto' });

  // abrir_launcher answering false still closes the window.
  await pagina.getByRole('button', { name: 'Abrir o launcher' }).click();
  await pendente(pagina, 'abrir_launcher');
  assert.equal(await pagina.evaluate(() => window.__teste.fechou), 0);
  await responder(pagina, 'abrir_launcher', false);
  await esperarAte(pagina, () => window.__teste.fechou === 1, { descricao: 'window closed' });

  assert.deepEqual(await violacoes(pagina, registro), []);
  assert.deepEqual(registro.erros, []);
  await contexto.close();
});

test('in the shell: a rejected abrir_launcher keeps the window and the card; "ocupado" shows the error card', async () => {
  const { pagina, contexto } = await abrir({ casca: { instalado: true } });
  await esperarAte(pagina, () => document.querySelectorAll('.cartao-i button').length === 2, { descricao: 'installed welcome' });

  const antes = await pagina.evaluate(() => document.querySelector('main.palco-i').outerHTML);
  await pagina.getByRole('button', { name: 'Abrir o launcher' }).click();
  await pendente(pagina, 'abrir_launcher');
  await responder(pagina, 'abrir_launcher', 'negado', true);
  await pagina.waitForTimeout(300);
  assert.equal(await pagina.evaluate(() => window.__teste.fechou), 0);
  assert.equal(await pagina.evaluate(() => document.querySelector('main.palco-i').outerHTML), antes);

  await pagina.getByRole('button', { name: 'Instalar de novo' }).click();
  await pendente(pagina, 'instalar_launcher');
  await responder(pagina, 'instalar_launcher', 'ocupado');
  await esperarAte(pagina, () => document.querySelector('.erro-i')?.textContent === 'Algo deu errado na instalação. Tente de novo.', {
    descricao: 'erro text',
  });

  // The title bar's buttons reach the window; a disabled button and an unknown action do nothing.
  await pagina.getByRole('button', { name: 'Minimizar' }).click();
  await esperarAte(pagina, () => window.__teste.minimizou === 1, { descricao: 'minimised' });
  await pagina.evaluate(() => {
    document.getElementById('instalador').innerHTML +=
      '<button type="button" data-acao="fechar" id="desligado" disabled>x</button><button type="button" data-acao="sumir" id="outro">y</button>';
  });
  await pagina.locator('#outro').click();
  await pagina.locator('#desligado').dispatchEvent('click');
  await pagina.waitForTimeout(200);
  assert.equal(await pagina.evaluate(() => window.__teste.fechou), 0);
  await pagina.getByRole('button', { name: 'Fechar' }).click();
  await esperarAte(pagina, () => window.__teste.fechou === 1, { descricao: 'closed' });
  await contexto.close();
});

test('with reduced motion the card shows without its entrance', async () => {
  const { pagina, contexto } = await abrir({ reducedMotion: 'reduce' });
  await esperarAte(pagina, () => document.querySelector('.cartao-i') !== null);
  assert.equal((await cartao(pagina)).animacao, 'none');
  await contexto.close();
});
