// The setup page's logic: install driver, setup bridge, fake bridge, title bar and cards.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { adiado, esvaziar } from './apoio.mjs';
import { RESULTADOS, criarInstalador, criarPonteInstalador, criarPonteInstaladorFalsa } from '../../ui/js/instalador.mjs';
import { ERROS, FASES, barraDeProgresso, tela, topo } from '../../ui/js/instalador-telas.mjs';

// A repeating timer that ticks only when the test says so.
function temporizador() {
  const ativos = new Map();
  let proximo = 1;
  return {
    setInterval(funcao, ms) {
      ativos.set(proximo, { funcao, ms });
      return proximo++;
    },
    clearInterval(id) {
      ativos.delete(id);
    },
    async tique() {
      for (const { funcao } of [...ativos.values()]) funcao();
      await esvaziar();
    },
    ativos: () => [...ativos.values()],
  };
}

// A setup bridge whose `instalar` and `progresso` answers the test hands out.
function ponteControlada() {
  const instalacao = adiado();
  const leituras = [];
  const ponte = {
    chamadas: [],
    instalar() {
      ponte.chamadas.push('instalar');
      return instalacao.promessa;
    },
    progresso() {
      ponte.chamadas.push('progresso');
      const leitura = adiado();
      leituras.push(leitura);
      return leitura.promessa;
    },
  };
  return { ponte, instalacao, leituras };
}

function driver(ponte, relogio = temporizador()) {
  const mudancas = [];
  const instalador = criarInstalador({
    ponte,
    intervalo: 500,
    setInterval: relogio.setInterval,
    clearInterval: relogio.clearInterval,
    aoMudar: () => mudancas.push({ fase: instalador.fase, progresso: instalador.progresso, erro: instalador.erro }),
  });
  return { instalador, relogio, mudancas };
}

test('the driver starts idle and an install polls every period until the answer, keeping the last accepted reading', async () => {
  const { ponte, instalacao, leituras } = ponteControlada();
  const { instalador, relogio, mudancas } = driver(ponte);
  assert.deepEqual(
    { fase: instalador.fase, instalado: instalador.instalado, progresso: instalador.progresso, erro: instalador.erro },
    { fase: 'inicio', instalado: false, progresso: null, erro: null },
  );

  const fim = instalador.instalar();
  assert.equal(instalador.fase, 'instalando');
  assert.deepEqual(instalador.progresso, { fase: 'preparando' });
  assert.equal(mudancas.length, 1);
  assert.deepEqual(relogio.ativos().map((a) => a.ms), [500]);
  assert.deepEqual(ponte.chamadas, ['instalar']); // no reading before the first period

  // Two ticks in flight at once; each answer is judged when it arrives.
  await relogio.tique();
  await relogio.tique();
  leituras[1].resolver({ fase: 'instalando' });
  await esvaziar();
  assert.deepEqual(instalador.progresso, { fase: 'instalando' });
  const aceitas = mudancas.length;

  // Each bad reading, answered to a call still in flight, is dropped; so is a failed call.
  for (const ruim of [{ fase: '' }, null, 'instalando', { fase: 3 }, { outra: 'x' }]) {
    await relogio.tique();
    leituras.at(-1).resolver(ruim);
    await esvaziar();
    assert.deepEqual(instalador.progresso, { fase: 'instalando' }, JSON.stringify(ruim));
  }
  leituras[0].rejeitar(new Error('bridge'));
  await esvaziar();
  assert.deepEqual(instalador.progresso, { fase: 'instalando' });
  assert.equal(mudancas.length, aceitas);

  // A second press while installing is ignored.
  assert.equal(await instalador.instalar(), null);
  assert.equal(ponte.chamadas.filter((c) => c === 'instalar').length, 1);

  await relogio.tique();
  const tarde = leituras.at(-1); // still in flight when the install ends
  instalacao.resolver('pronto');
  assert.equal(await fim, 'pronto');
  assert.equal(instalador.fase, 'pronto');
  assert.equal(instalador.instalado, true);
  assert.deepEqual(relogio.ativos(), []);
  assert.equal(mudancas.length, aceitas + 1);

  // A good reading that arrives after the end is dropped.
  tarde.resolver({ fase: 'preparando' });
  await esvaziar();
  assert.equal(mudancas.length, aceitas + 1);
  assert.deepEqual(instalador.progresso, { fase: 'instalando' });
});

test('a reading with an unlisted non-empty phase is accepted and shows as "Preparando…"', async () => {
  const { ponte, instalacao, leituras } = ponteControlada();
  const { instalador, relogio } = driver(ponte);
  instalador.instalar();
  await relogio.tique();
  leituras[0].resolver({ fase: 'baixando' });
  await esvaziar();
  assert.deepEqual(instalador.progresso, { fase: 'baixando' });
  assert.match(tela(instalador), /<p class="fase-i">Preparando…<\/p>/);
  instalacao.resolver('pronto');
});

test('every answer other than the accepted words, and a failed call, ends in the error card', async () => {
  const casos = [
    ['erro_instalar', 'erro_instalar'],
    ['erro', 'erro'],
    ['ocupado', 'erro'],
    ['PRONTO', 'erro'],
    [undefined, 'erro'],
    [{ fase: 'pronto' }, 'erro'],
  ];
  for (const [resposta, palavra] of casos) {
    const { instalador } = driver({ instalar: async () => resposta, progresso: async () => ({ fase: '' }) });
    assert.equal(await instalador.instalar(), palavra, String(resposta));
    assert.equal(instalador.fase, 'erro');
    assert.equal(instalador.erro, palavra);
    assert.equal(instalador.instalado, false);
  }
  const { instalador, relogio } = driver({ instalar: async () => Promise.reject(new Error('x')), progresso: async () => null });
  assert.equal(await instalador.instalar(), 'erro');
  assert.deepEqual(relogio.ativos(), []);
  assert.deepEqual(RESULTADOS, ['pronto', 'erro_instalar', 'erro']);

  // "Tentar de novo" from the error card clears the error while the new install runs.
  const { ponte, instalacao } = ponteControlada();
  const d = driver(ponte);
  instalacao.resolver('erro_instalar');
  await d.instalador.instalar();
  assert.equal(d.instalador.erro, 'erro_instalar');
  ponte.instalar = () => new Promise(() => {});
  d.instalador.instalar();
  assert.deepEqual([d.instalador.fase, d.instalador.erro, d.instalador.progresso], ['instalando', null, { fase: 'preparando' }]);
});

test('the setup bridge invokes each command by name alone and passes answers and rejections through', async () => {
  const chamadas = [];
  const invoke = (...args) => {
    chamadas.push(args);
    return args[0] === 'abrir_launcher' ? Promise.reject('recusado') : Promise.resolve(`r:${args[0]}`);
  };
  const janela = { minimize: mock.fn(async () => {}), close: mock.fn(async () => {}) };
  const ponte = criarPonteInstalador(invoke, janela);
  assert.deepEqual(Object.keys(ponte).sort(), ['abrir', 'estado', 'fechar', 'instalar', 'minimizar', 'progresso']);
  assert.equal(await ponte.estado(), 'r:estado_instalador');
  assert.equal(await ponte.instalar(), 'r:instalar_launcher');
  assert.equal(await ponte.progresso(), 'r:progresso_instalador');
  await assert.rejects(ponte.abrir(), (e) => e === 'recusado');
  assert.deepEqual(chamadas, [['estado_instalador'], ['instalar_launcher'], ['progresso_instalador'], ['abrir_launcher']]);
  await ponte.minimizar();
  await ponte.fechar();
  assert.equal(janela.minimize.mock.callCount(), 1);
  assert.equal(janela.close.mock.callCount(), 1);

  for (const semOperacao of [null, {}, { close: 'x' }]) {
    const p = criarPonteInstalador(invoke, semOperacao);
    assert.equal(await p.minimizar(), undefined);
    assert.equal(await p.fechar(), undefined);
  }
});

test('the fake bridge pretends to install: preparando, 800 ms, instalando, 2200 ms, installed', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const ponte = criarPonteInstaladorFalsa({});
  assert.deepEqual(await ponte.estado(), { instalado: false });
  assert.deepEqual(await ponte.progresso(), { fase: '' });
  const fim = ponte.instalar();
  assert.deepEqual(await ponte.progresso(), { fase: 'preparando' });
  t.mock.timers.tick(799);
  await esvaziar();
  assert.deepEqual(await ponte.progresso(), { fase: 'preparando' });
  t.mock.timers.tick(1);
  await esvaziar();
  assert.deepEqual(await ponte.progresso(), { fase: 'instalando' });
  t.mock.timers.tick(2200);
  assert.equal(await fim, 'pronto');
  assert.deepEqual(await ponte.estado(), { instalado: true });
  assert.deepEqual(await criarPonteInstaladorFalsa({ instalado: true }).estado(), { instalado: true });
  for (const nome of ['abrir', 'minimizar', 'fechar']) assert.equal(await ponte[nome](), undefined);
});

test('the title bar carries the drag mark on the bar and the logo, and two typed window buttons', () => {
  assert.equal(
    topo(),
    '<header class="topo-i" data-arrastar-janela><img class="logo-i" src="img/logo.png" alt="Orvel RP" data-arrastar-janela>' +
      '<div class="janela-i"><button type="button" data-acao="minimizar" aria-label="Minimizar">–</button>' +
      '<button type="button" data-acao="fechar" aria-label="Fechar">✕</button></div></header>',
  );
});

test('each card: title, paragraph and buttons in order; the first matching row wins', () => {
  const botoes = (html) => [...html.matchAll(/<button type="button" class="([^"]+)" data-acao="([^"]+)">([^<]+)<\/button>/g)].map((m) => m.slice(1).join(' '));
  const casos = [
    [{}, 'Bem-vindo ao <em>Orvel RP</em>', ['btn-ouro instalar Instalar']],
    [{ instalado: true }, 'Bem-vindo ao <em>Orvel RP</em>', ['btn-ouro abrir Abrir o launcher', 'btn-texto instalar Instalar de novo']],
    [{ instalado: 'true' }, 'Bem-vindo ao <em>Orvel RP</em>', ['btn-ouro instalar Instalar']],
    [{ fase: 'pronto' }, 'Tudo <em>pronto</em>', ['btn-ouro abrir Abrir o launcher']],
    [{ fase: 'erro', erro: 'erro_instalar', instalado: true }, 'Não deu <em>certo</em>', ['btn-ouro instalar Tentar de novo']],
    [{ fase: 'instalando', instalado: true }, 'Instalando o <em>Orvel RP</em>', []],
  ];
  for (const [dados, titulo, esperados] of casos) {
    const html = tela(dados);
    assert.ok(html.startsWith(`<section class="cartao-i"><h1>${titulo}</h1><p class="texto-i`), html);
    assert.deepEqual(botoes(html), esperados, JSON.stringify(dados));
    assert.doesNotMatch(html, /style=|on[a-z]+=|<script/);
  }
  assert.match(tela({}), /<\/div><p class="nota-i">Cria atalhos na Área de Trabalho e no menu Iniciar\.<\/p><\/section>$/);
  assert.doesNotMatch(tela({ fase: 'instalando' }), /botoes-i/);
});

test('the error card shows the text of its word, the "erro" text for any other, in the error paragraph', () => {
  assert.match(tela({ fase: 'erro', erro: 'erro_instalar' }), new RegExp(`<p class="texto-i erro-i">${ERROS.erro_instalar}</p>`));
  for (const erro of [null, 'erro', 'ocupado', 'constructor', '__proto__']) {
    assert.match(tela({ fase: 'erro', erro }), /<p class="texto-i erro-i">Algo deu errado na instalação\. Tente de novo\.<\/p>/, String(erro));
  }
});

test('the phase line and bar: listed phases by their text, anything else as "Preparando…", no percentage', () => {
  const barra = '<div class="barra-couro indefinida" role="progressbar" aria-busy="true"><i class="barra-couro-verde"></i></div>';
  assert.equal(barraDeProgresso({ fase: 'instalando' }), `<p class="fase-i">${FASES.instalando}</p>${barra}`);
  for (const leitura of [{}, undefined, null, { fase: 'toString' }, { fase: '<b>' }]) {
    assert.equal(barraDeProgresso(leitura), `<p class="fase-i">Preparando…</p>${barra}`);
  }
  assert.ok(tela({ fase: 'instalando', progresso: null }).includes('<p class="fase-i">Preparando…</p>'));
});
