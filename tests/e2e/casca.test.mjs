// The launcher page as the shell runs it: an init script provides the shell's global object (the command
// function and the current-window handle, as the shell injects them) answering from a table the test
// controls, the page talks to the test portal on 127.0.0.1, and the page's clock is paused so that its
// timers run only when the test moves time forward.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, servirPrevia, novaPagina, violacoes, fotografar, esperarAte, iniciarPortal, dormir, palcoTem, clicar } from './apoio.mjs';
import { lerDefinicoes } from '../../tools/servir-previa.mjs';

let navegador;
let portal;
let previa;

const TOKEN = 'tk-casca';
const PRESENTE = { jogo: true, steam: true, epic: false, arcanemp: true };
const SEM_ARCANEMP = { jogo: true, steam: true, epic: false, arcanemp: false };

before(async () => {
  navegador = await abrirNavegador();
  portal = await iniciarPortal();
  previa = await servirPrevia({ portal: portal.endereco });
});

after(async () => {
  await navegador?.close();
  previa?.servidor.close();
  portal?.parar();
});

// The shell's global object, as the shell injects it before any page script: `invoke(comando, argumentos)`
// and `janelaAtual` with `rotulo`, `minimize`, `close` and `startDragging`. Answers come from
// `window.__teste.respostas` ("adiar" keeps the call pending until the test answers it), rejections from
// `window.__teste.recusar`; every call is recorded. The token store behaves like the native one.
function cascaFalsa({ respostas }) {
  const teste = { respostas, recusar: {}, chamadas: [], pendentes: {}, janela: [] };
  window.__teste = teste;
  function invoke(comando, argumentos) {
    teste.chamadas.push(argumentos === undefined ? [comando] : [comando, argumentos]);
    if (Object.prototype.hasOwnProperty.call(teste.recusar, comando)) return Promise.reject(teste.recusar[comando]);
    if (comando === 'token_gravar') teste.respostas.token_ler = argumentos.token;
    if (comando === 'token_apagar') teste.respostas.token_ler = null;
    const resposta = teste.respostas[comando];
    if (resposta === 'adiar') {
      return new Promise((resolver) => {
        (teste.pendentes[comando] ??= []).push(resolver);
      });
    }
    return Promise.resolve(resposta === undefined ? null : JSON.parse(JSON.stringify(resposta)));
  }
  const operacao = (nome) => () => {
    teste.janela.push(nome);
    return Promise.resolve(undefined);
  };
  const janelaAtual = Object.freeze({ rotulo: 'main', minimize: operacao('minimize'), close: operacao('close'), startDragging: operacao('startDragging') });
  Object.defineProperty(window, '__CASCA__', { value: Object.freeze({ invoke, janelaAtual }), enumerable: false, configurable: false, writable: false });
}

async function abrir({ respostas = {}, roteiro = { api: { tokens: [TOKEN] } } } = {}) {
  portal.roteiro(roteiro);
  const aberta = await novaPagina(navegador);
  const { pagina } = aberta;
  await pagina.addInitScript(cascaFalsa, {
    respostas: {
      portal_url: portal.endereco,
      token_ler: TOKEN,
      nome_do_computador: 'PC-TESTE',
      conferir_preparo: PRESENTE,
      sessao_arcanemp: 'nada',
      progresso_atualizacao: { fase: '', baixado: 0, total: 0, versao: '' },
      progresso_arcanemp: { fase: '', baixado: 0, total: 0 },
      procurar_arcanemp: 'nao_achou',
      instalar_arcanemp: 'adiar',
      abrir_link: null,
      token_gravar: null,
      token_apagar: null,
      ...respostas,
    },
  });
  await pagina.clock.install({ time: new Date('2026-03-10T20:00:00') });
  await pagina.clock.pauseAt(new Date('2026-03-10T20:00:01'));
  await pagina.goto(`${previa.endereco}/`);
  return aberta;
}

// Moves the paused page clock forward in steps, giving the real network a moment between them.
async function avancar(pagina, ms, passo = 500) {
  for (let feito = 0; feito < ms; feito += passo) {
    await pagina.clock.runFor(Math.min(passo, ms - feito));
    await dormir(5);
  }
}

const chamadas = (pagina, comando) =>
  pagina.evaluate((c) => window.__teste.chamadas.filter(([nome]) => nome === c), comando);
const responder = (pagina, comando, valor) => pagina.evaluate(([c, v]) => (window.__teste.respostas[c] = v), [comando, valor]);
const recusar = (pagina, comando, motivo) => pagina.evaluate(([c, m]) => (window.__teste.recusar[c] = m), [comando, motivo]);
const concluir = (pagina, comando, valor) =>
  pagina.evaluate(([c, v]) => {
    const resolver = window.__teste.pendentes[c]?.shift();
    if (!resolver) throw new Error(`no pending ${c}`);
    resolver(v);
  }, [comando, valor]);
const pedidosAo = (registro, rota) => registro.pedidos.filter((p) => p.metodo !== 'OPTIONS' && p.url === `${portal.endereco}/api/launcher/${rota}`);

test('a start with a token and everything present goes straight to the ready screen; its timers run on schedule', async () => {
  const { contexto, pagina, registro } = await abrir();
  await palcoTem(pagina, 'Carta aprovada');
  assert.ok((await pagina.evaluate(() => document.getElementById('palco').textContent)).includes('Elowen Ashcroft'));
  for (const [comando, vezes] of [['portal_url', 1], ['token_ler', 2], ['conferir_preparo', 1], ['instalar_arcanemp', 0], ['sessao_arcanemp', 0]]) {
    assert.equal((await chamadas(pagina, comando)).length, vezes, comando);
  }
  assert.equal(pedidosAo(registro, 'status').length, 1, 'status at the opening');
  assert.equal(pedidosAo(registro, 'eu').length, 1);
  assert.equal((await chamadas(pagina, 'progresso_atualizacao')).length, 1, 'the first update reading at once');

  await avancar(pagina, 4000, 400);
  assert.equal((await chamadas(pagina, 'progresso_atualizacao')).length, 11, 'then every 400 ms');
  assert.equal((await chamadas(pagina, 'sessao_arcanemp')).length, 0);
  await avancar(pagina, 1000);
  assert.equal((await chamadas(pagina, 'sessao_arcanemp')).length, 1, 'the running-game poll every 5000 ms');

  await responder(pagina, 'sessao_arcanemp', 'arcanemp');
  await avancar(pagina, 5000);
  await palcoTem(pagina, 'O ArcaneMP está aberto. Clique em Jogar para entrar no servidor.');
  await recusar(pagina, 'sessao_arcanemp', 'falhou');
  await avancar(pagina, 5000);
  await palcoTem(pagina, 'Abre o ArcaneMP já no Orvel RP');

  await avancar(pagina, 15000);
  assert.equal(pedidosAo(registro, 'status').length, 2, 'the status every 30000 ms');
  await avancar(pagina, 30000);
  assert.equal(pedidosAo(registro, 'status').length, 3);
  assert.equal(pedidosAo(registro, 'eu').length, 1, 'no minute tick on the ready screen');

  // Focus: the profile again, and a running-game reading.
  const antes = (await chamadas(pagina, 'sessao_arcanemp')).length;
  await pagina.evaluate(() => window.dispatchEvent(new Event('focus')));
  await dormir(300);
  assert.equal(pedidosAo(registro, 'eu').length, 2);
  assert.equal((await chamadas(pagina, 'sessao_arcanemp')).length, antes + 1);
  assert.deepEqual(await violacoes(pagina, registro), []);
  await contexto.close();
});

test('on a waiting screen the profile comes again every minute and the running-game poll stays quiet', async () => {
  const { contexto, pagina, registro } = await abrir({ roteiro: { api: { tokens: [TOKEN], situacao: 'em_analise', posicao: 3 } } });
  await palcoTem(pagina, 'Você é o 3º da fila.');
  await avancar(pagina, 60000, 1000);
  assert.equal(pedidosAo(registro, 'eu').length, 2);
  assert.equal((await chamadas(pagina, 'sessao_arcanemp')).length, 0);
  await fotografar(pagina, 'casca-espera-1280x760');
  await contexto.close();
});

test('the update overlay follows progresso_atualizacao and hides when the phase is idle or the call fails', async () => {
  const { contexto, pagina } = await abrir();
  await palcoTem(pagina, 'Carta aprovada');
  const oculto = () => pagina.evaluate(() => document.getElementById('aviso-atualizacao').hidden);
  const textos = () =>
    pagina.evaluate(() => [
      ...['atl-versao', 'aviso-atualizacao-detalhe', 'atl-pct', 'atl-tamanho'].map((id) => document.getElementById(id).textContent),
      document.getElementById('atl-couro').style.getPropertyValue('--falta'),
    ]);
  assert.equal(await oculto(), true);

  await responder(pagina, 'progresso_atualizacao', { fase: 'baixando', baixado: 1000000, total: 4000000, versao: '1.2.3' });
  await avancar(pagina, 400, 400);
  assert.equal(await oculto(), false, 'shown within 400 ms');
  assert.deepEqual(await textos(), ['VERSÃO 1.2.3', 'Baixando a nova versão…', '25%', '1,0 de 4,0 MB', '75%']);

  await responder(pagina, 'progresso_atualizacao', { fase: 'instalando', baixado: 1, total: 1, versao: '12345.0.1' });
  await avancar(pagina, 400, 400);
  assert.deepEqual(await textos(), ['NOVA VERSÃO', 'Instalando a nova versão…', 'Instalando', 'Quase pronto', '0%']);

  await responder(pagina, 'progresso_atualizacao', { fase: '', baixado: 0, total: 0, versao: '12345.0.1' });
  await avancar(pagina, 400, 400);
  assert.equal(await oculto(), true, 'hidden when the phase returns to ""');

  await responder(pagina, 'progresso_atualizacao', { fase: 'baixando', baixado: 0, total: 0, versao: '' });
  await avancar(pagina, 400, 400);
  assert.equal(await oculto(), false);
  await recusar(pagina, 'progresso_atualizacao', 'falhou');
  await avancar(pagina, 400, 400);
  assert.equal(await oculto(), true, 'a failed reading hides it');
  await contexto.close();
});

test('window buttons, the portal tab and a refused link', async () => {
  const { contexto, pagina, registro } = await abrir();
  await palcoTem(pagina, 'Carta aprovada');
  await pagina.click('[data-acao="minimizar"]');
  await pagina.click('[data-acao="fechar"]');
  await pagina.click('[data-acao="aba-jogar"]');
  assert.deepEqual(await pagina.evaluate(() => window.__teste.janela), ['minimize', 'close']);

  await pagina.click('.abas-l [data-acao="link"]');
  assert.deepEqual(await chamadas(pagina, 'abrir_link'), [['abrir_link', { url: `${portal.endereco}/jogador` }]]);
  assert.ok(!(await pagina.evaluate(() => document.getElementById('palco').textContent)).includes('Não foi possível abrir o link.'));

  await recusar(pagina, 'abrir_link', 'Este link não pode ser aberto pelo launcher.');
  await pagina.click('.abas-l [data-acao="link"]');
  await palcoTem(pagina, 'Não foi possível abrir o link. Tente de novo.');
  assert.ok(!(await pagina.evaluate(() => document.body.textContent)).includes('Este link não pode ser aberto'), 'the rejection text never shows');
  assert.deepEqual(await violacoes(pagina, registro), []);
  await contexto.close();
});

test('ArcaneMP missing at start: the install starts by itself once, its progress is polled, a failure leads to the manual guide', async () => {
  const { contexto, pagina, registro } = await abrir({
    respostas: { conferir_preparo: SEM_ARCANEMP, progresso_arcanemp: { fase: 'baixando', baixado: 1048576, total: 4194304 } },
  });
  await palcoTem(pagina, 'Preparando sua');
  assert.equal((await chamadas(pagina, 'instalar_arcanemp')).length, 1, 'started without a click');
  await avancar(pagina, 500, 500);
  await palcoTem(pagina, 'Baixando o ArcaneMP oficial… 1 de 4 MB');
  assert.equal(await pagina.evaluate(() => document.querySelector('.barra-couro').style.getPropertyValue('--falta')), '75%');
  await responder(pagina, 'progresso_arcanemp', { fase: '', baixado: 0, total: 0 });
  await avancar(pagina, 500, 500);
  await palcoTem(pagina, 'Baixando o ArcaneMP oficial… 1 de 4 MB');

  await concluir(pagina, 'instalar_arcanemp', 'ocupado');
  await palcoTem(pagina, 'Baixe o ZIP no canal #releases do Discord do ArcaneMP.');
  await avancar(pagina, 2000);
  assert.equal((await chamadas(pagina, 'instalar_arcanemp')).length, 1, 'never again by itself');
  const lidas = (await chamadas(pagina, 'progresso_arcanemp')).length;
  await avancar(pagina, 2000);
  assert.equal((await chamadas(pagina, 'progresso_arcanemp')).length, lidas, 'no polling after the answer');
  await fotografar(pagina, 'casca-guia-manual-1280x760');

  // ArcaneMP's Discord: the same invitation as the native link allow-list's setting.
  await pagina.click('[data-acao="discord-arcanemp"]');
  assert.deepEqual(await chamadas(pagina, 'abrir_link'), [['abrir_link', { url: lerDefinicoes().conviteArcanemp }]]);

  // "Tentar de novo" starts it again; "Já instalei" checks again.
  await pagina.click('.botoes-etapa [data-acao="instalar-arcanemp"]');
  assert.equal((await chamadas(pagina, 'instalar_arcanemp')).length, 2);
  await concluir(pagina, 'instalar_arcanemp', 'erro_rede');
  await palcoTem(pagina, 'A conexão caiu no meio do download.');
  await responder(pagina, 'conferir_preparo', PRESENTE);
  await pagina.click('[data-acao="conferir"]');
  await palcoTem(pagina, 'Instalado neste computador');
  await pagina.click('[data-acao="continuar"]');
  await palcoTem(pagina, 'Carta aprovada');
  assert.deepEqual(await violacoes(pagina, registro), []);
  await contexto.close();
});

test('"Procurar e abrir o ArcaneMP" runs once, and the wait checks every 3000 ms for 10 minutes', async () => {
  const { contexto, pagina } = await abrir({ respostas: { conferir_preparo: SEM_ARCANEMP, procurar_arcanemp: 'aberto' } });
  await palcoTem(pagina, 'Preparando sua');
  await concluir(pagina, 'instalar_arcanemp', 'sem_pacote');
  await palcoTem(pagina, 'Procurar e abrir o ArcaneMP');

  await pagina.evaluate(() => {
    const botao = document.querySelector('[data-acao="procurar-arcanemp"]');
    botao.click();
    botao.click();
  });
  await palcoTem(pagina, 'Abrimos o ArcaneMP para ele se atualizar e se registrar no Windows.');
  await clicar(pagina, '[data-acao="procurar-arcanemp"]');
  assert.equal((await chamadas(pagina, 'procurar_arcanemp')).length, 1, 'one search, and none during the wait');

  const checagens = async () => (await chamadas(pagina, 'conferir_preparo')).length;
  const inicio = await checagens();
  await avancar(pagina, 2900, 2900);
  assert.equal(await checagens(), inicio);
  await avancar(pagina, 100, 100);
  assert.equal(await checagens(), inicio + 1);
  await avancar(pagina, 600000 - 3000, 3000);
  assert.equal(await checagens(), inicio + 200, 'at most 200 checks');
  await avancar(pagina, 30000, 3000);
  assert.equal(await checagens(), inicio + 200, 'the wait has stopped');
  // The screen keeps its check-again button, and a search may run again.
  await palcoTem(pagina, 'Já instalei, conferir de novo');
  await clicar(pagina, '[data-acao="procurar-arcanemp"]');
  await esperarAte(pagina, () => window.__teste.chamadas.filter(([n]) => n === 'procurar_arcanemp').length === 2, { descricao: 'second search' });

  // ArcaneMP registers itself: the next check finds it and the screen shows it present.
  await responder(pagina, 'conferir_preparo', PRESENTE);
  await avancar(pagina, 3000, 3000);
  await palcoTem(pagina, 'Instalado neste computador');
  await contexto.close();
});

test('JOGAR checks the preparation first: with ArcaneMP gone it asks for no pass; with it present the link goes to abrir_link', async () => {
  const { contexto, pagina, registro } = await abrir();
  await palcoTem(pagina, 'Carta aprovada');
  await responder(pagina, 'conferir_preparo', SEM_ARCANEMP);
  await pagina.click('.jogar');
  await palcoTem(pagina, 'Preparando sua');
  assert.equal(pedidosAo(registro, 'passe').length, 0);
  assert.equal((await chamadas(pagina, 'instalar_arcanemp')).length, 1, 'the first preparation screen without ArcaneMP installs by itself');
  await concluir(pagina, 'instalar_arcanemp', 'aberto');
  await palcoTem(pagina, 'ArcaneMP instalado.');

  await responder(pagina, 'conferir_preparo', PRESENTE);
  await pagina.click('[data-acao="continuar"]');
  await palcoTem(pagina, 'Carta aprovada');
  await pagina.click('.jogar');
  await palcoTem(pagina, 'Abrindo o ArcaneMP…');
  assert.equal(pedidosAo(registro, 'passe').length, 1);
  const [[, { url }]] = await chamadas(pagina, 'abrir_link');
  assert.match(url, /^arcanemp:\/\/127\.0\.0\.1:7777\?ticket=tk_\d+$/);
  await avancar(pagina, 8000);
  await palcoTem(pagina, 'Abre o ArcaneMP já no Orvel RP');

  // A refused join link.
  await recusar(pagina, 'abrir_link', 'Não foi possível abrir o link.');
  await pagina.click('.jogar');
  await palcoTem(pagina, 'Não foi possível abrir o ArcaneMP. Confira se ele está instalado e tente de novo.');
  await contexto.close();
});

test('sign-in through the portal stores the token, always shows the preparation screen, and "Sair" erases it', async () => {
  const { contexto, pagina, registro } = await abrir({ respostas: { token_ler: null }, roteiro: {} });
  await palcoTem(pagina, 'Entrar com Discord');
  await pagina.click('[data-acao="entrar"]');
  await palcoTem(pagina, 'ORVL-4821');
  assert.deepEqual(await chamadas(pagina, 'abrir_link'), [['abrir_link', { url: `${portal.endereco}/entrar` }]]);
  assert.equal((await chamadas(pagina, 'nome_do_computador')).length, 1);
  // The test portal authorises at the third poll, one second apart.
  for (let i = 0; i < 3; i++) {
    await avancar(pagina, 1000, 1000);
    await dormir(150);
  }
  await palcoTem(pagina, 'Preparando sua');
  assert.equal(pedidosAo(registro, 'token').length, 3);
  const [[, { token }]] = await chamadas(pagina, 'token_gravar');
  assert.match(token, /^tk-/);
  await pagina.click('[data-acao="continuar"]');
  await palcoTem(pagina, 'Carta aprovada');

  await pagina.click('[data-acao="sair"]');
  await palcoTem(pagina, 'Entrar com Discord');
  assert.equal((await chamadas(pagina, 'token_apagar')).length, 1);
  assert.equal(pedidosAo(registro, 'sair').length, 1);
  assert.deepEqual(await violacoes(pagina, registro), []);
  await contexto.close();
});

test('a refused stored token erases it and shows the sign-in screen', async () => {
  const { contexto, pagina } = await abrir({ roteiro: { api: { tokens: [] } } });
  await palcoTem(pagina, 'Entrar com Discord');
  assert.equal((await chamadas(pagina, 'token_apagar')).length, 1);
  await contexto.close();
});
