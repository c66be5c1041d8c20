import { test } from 'node:test';
import assert from 'node:assert/strict';
import { criarLogin, AVISO_NAVEGADOR, ERRO_VENCEU, ERRO_INESPERADO, ESPERA_MAXIMA_MS } from '../../ui/js/login.mjs';
import { ERRO_PONTE, ERRO_REDE } from '../../ui/js/api.mjs';
import { adiado, esvaziar, relogioFalso } from './apoio.mjs';

const CODIGO = {
  device_code: 'dc-1',
  user_code: 'KMRT-8061',
  verification_uri: 'https://portal.exemplo/aparelho',
  expires_in: 600,
  interval: 5,
};

const pendente = { ok: false, status: 400, erro: 'Aguardando.', codigo: 'authorization_pending' };
const devagar = { ok: false, status: 400, erro: 'Devagar.', codigo: 'slow_down' };
const tokenOk = (token = 'tok') => ({ ok: true, dados: { token } });

// A sign-in against a scripted portal: `respostas` answers the token requests in turn (a function is
// called and may return a promise).
function montar({ codigo = CODIGO, respostas = [], ponte: extra = {} } = {}) {
  const relogio = relogioFalso();
  const estados = [];
  const pedidos = { codigo: [], token: 0 };
  const ponte = {
    gravados: [],
    nomeDoComputador: async () => 'PC-SALA',
    abrirLink: async () => null,
    gravarToken: async (t) => {
      ponte.gravados.push(t);
    },
    ...extra,
  };
  const fila = [...respostas];
  const api = {
    pedirCodigo: async (nome) => {
      pedidos.codigo.push(nome);
      return typeof codigo === 'function' ? codigo() : { ok: true, dados: codigo };
    },
    pegarToken: async (dc) => {
      assert.equal(dc, 'dc-1');
      pedidos.token += 1;
      const proxima = fila.shift();
      if (!proxima) throw new Error('unexpected token request');
      return typeof proxima === 'function' ? proxima() : proxima;
    },
  };
  const login = criarLogin({ api, ponte, relogio, aoMudar: (e) => estados.push(e) });
  return { login, relogio, estados, pedidos, ponte };
}

const fases = (estados) => estados.map((e) => e.fase);

test('pending, then slow_down twice: waits of 5, 10 and 15 s; the token is stored and "pronto" reported', async () => {
  const { login, relogio, estados, ponte, pedidos } = montar({
    respostas: [pendente, devagar, devagar, { ok: false, status: 503, erro: 'x', codigo: 'slow_down' }, tokenOk()],
  });
  const fim = login.iniciar();
  await esvaziar();
  assert.deepEqual(estados[1], {
    fase: 'esperando',
    userCode: 'KMRT-8061',
    verificationUri: 'https://portal.exemplo/aparelho',
    expiraEm: 1_000_000 + 600_000,
  });
  assert.equal(pedidos.token, 0, 'the first token request waits one interval');
  for (let i = 0; i < 5; i++) await relogio.passar();
  await fim;
  // A 503 carrying slow_down is retried with the same interval.
  assert.deepEqual(relogio.esperas, [5000, 5000, 10000, 15000, 15000]);
  assert.deepEqual(fases(estados), ['pedindo', 'esperando', 'pronto']);
  assert.deepEqual(ponte.gravados, ['tok']);
  assert.ok(estados.every((e) => !JSON.stringify(e).includes('"tok"')), 'no state carries the token');
  assert.deepEqual(pedidos.codigo, ['PC-SALA']);
});

test('interval and expiry from the portal: defaults, texts holding numbers, and no tight loop', async () => {
  const casos = [
    [{}, 5000, 600_000],
    [{ interval: 0, expires_in: 0 }, 5000, 600_000],
    [{ interval: -3, expires_in: -1 }, 5000, 600_000],
    [{ interval: '2.5', expires_in: '30' }, 2500, 30_000],
    [{ interval: 'abc', expires_in: 'x' }, 5000, 600_000],
    [{ interval: '', expires_in: null }, 5000, 600_000],
    [{ interval: Infinity, expires_in: Infinity }, 5000, 600_000],
    [{ interval: 1e12 }, ESPERA_MAXIMA_MS, 600_000],
  ];
  for (const [campos, espera, vida] of casos) {
    const codigo = { device_code: 'dc-1', user_code: 'A', verification_uri: 'u', ...campos };
    const { login, relogio, estados } = montar({ codigo, respostas: [tokenOk()] });
    const fim = login.iniciar();
    await esvaziar();
    assert.equal(estados[1].expiraEm - 1_000_000, vida, JSON.stringify(campos));
    assert.deepEqual(relogio.esperas, [espera], JSON.stringify(campos));
    assert.ok(espera <= 2 ** 31 - 1);
    login.cancelar();
    await relogio.passar();
    await fim;
  }
});

test('pending until past the expiry ends with ERRO_VENCEU without another request', async () => {
  const codigo = { ...CODIGO, expires_in: 12, interval: 5 };
  const { login, relogio, estados, pedidos } = montar({ codigo, respostas: [pendente, pendente] });
  const fim = login.iniciar();
  await esvaziar();
  await relogio.passar(); // 5 s
  await relogio.passar(); // 10 s
  await relogio.passar(); // 15 s: expired
  await fim;
  assert.equal(pedidos.token, 2);
  assert.deepEqual(estados.at(-1), { fase: 'erro', erro: ERRO_VENCEU });
});

test('failures: refusal, empty token, no computer name, failed store, failed code request', async () => {
  const casos = [
    ['refusal', { respostas: [{ ok: false, status: 400, erro: 'Negado.', codigo: 'access_denied' }] }, 'Negado.', 1],
    ['empty token', { respostas: [tokenOk('')] }, ERRO_INESPERADO, 1],
    ['no name', { ponte: { nomeDoComputador: () => Promise.reject(new Error('x')) } }, ERRO_PONTE, 0],
    ['store fails', { respostas: [tokenOk()], ponte: { gravarToken: () => Promise.reject(new Error('x')) } }, ERRO_PONTE, 1],
    ['code request fails', { codigo: () => ({ ok: false, rede: true, erro: ERRO_REDE }) }, ERRO_REDE, 0],
    ['code answer not an object', { codigo: () => ({ ok: true, dados: [1] }) }, ERRO_INESPERADO, 0],
  ];
  for (const [nome, opcoes, erro, passos] of casos) {
    const { login, relogio, estados, ponte, pedidos } = montar(opcoes);
    const fim = login.iniciar();
    await esvaziar();
    for (let i = 0; i < passos; i++) await relogio.passar();
    await fim;
    assert.deepEqual(estados.at(-1), { fase: 'erro', erro }, nome);
    if (nome === 'no name') assert.equal(pedidos.codigo.length, 0, 'no request without a name');
    if (nome === 'empty token') assert.deepEqual(ponte.gravados, []);
  }
});

test('a refused browser link shows the notice and the sign-in goes on; 429 and no answer are retried', async () => {
  const { login, relogio, estados } = montar({
    ponte: { abrirLink: () => Promise.reject(new Error('Este link não pode ser aberto pelo launcher.')) },
    respostas: [{ ok: false, status: 429, erro: 'x', codigo: 'slow_down' }, { ok: false, rede: true, erro: ERRO_REDE }, tokenOk()],
  });
  const fim = login.iniciar();
  await esvaziar();
  assert.equal(estados[2].aviso, AVISO_NAVEGADOR);
  assert.equal(estados[2].userCode, 'KMRT-8061');
  for (let i = 0; i < 3; i++) await relogio.passar();
  await fim;
  assert.deepEqual(relogio.esperas, [5000, 5000, 5000]);
  assert.equal(estados.at(-1).fase, 'pronto');
});

test('cancel during a wait: "inicio" at once, then no request and no report', async () => {
  const { login, relogio, estados, pedidos } = montar({ respostas: [tokenOk()] });
  const fim = login.iniciar();
  await esvaziar();
  login.cancelar();
  assert.equal(estados.at(-1).fase, 'inicio');
  await relogio.passar();
  await fim;
  assert.equal(pedidos.token, 0);
  assert.deepEqual(fases(estados), ['pedindo', 'esperando', 'inicio']);
});

test('while the token is stored: a cancel still ends in "pronto", a newer attempt silences the old one', async () => {
  // Cancelled while storing: the token is stored, so the sign-in counts.
  const gravacao = adiado();
  const a = montar({ respostas: [tokenOk('t1')], ponte: { gravarToken: () => gravacao.promessa } });
  const fimA = a.login.iniciar();
  await esvaziar();
  await a.relogio.passar();
  a.login.cancelar();
  gravacao.resolver(null);
  await fimA;
  assert.deepEqual(fases(a.estados).slice(-2), ['inicio', 'pronto']);

  // Replaced while storing: the old attempt reports nothing more, neither "pronto" nor a failure.
  const velha = adiado();
  const b = montar({
    respostas: [tokenOk('t1'), tokenOk('t2')],
    ponte: {
      gravarToken: (t) => {
        b.ponte.gravados.push(t);
        return t === 't1' ? velha.promessa : Promise.resolve(null);
      },
    },
  });
  const primeira = b.login.iniciar();
  await esvaziar();
  await b.relogio.passar(); // the first attempt gets t1 and starts storing it
  const segunda = b.login.iniciar();
  await esvaziar();
  const antes = b.estados.length;
  velha.resolver(null);
  await primeira;
  assert.equal(b.estados.length, antes, 'the replaced attempt is silent after storing its token');
  await b.relogio.passar();
  await segunda;
  assert.deepEqual(b.ponte.gravados, ['t1', 't2']);
  assert.deepEqual(fases(b.estados).slice(-3), ['pedindo', 'esperando', 'pronto']);
  assert.equal(fases(b.estados).filter((f) => f === 'pronto' || f === 'erro').length, 1);
});

test('a replaced attempt whose store fails reports nothing', async () => {
  const velha = adiado();
  const m = montar({ respostas: [tokenOk('t1')], ponte: { gravarToken: () => velha.promessa } });
  const primeira = m.login.iniciar();
  await esvaziar();
  await m.relogio.passar();
  m.login.iniciar();
  await esvaziar();
  const antes = m.estados.length;
  velha.rejeitar(new Error('cofre'));
  await primeira;
  assert.equal(m.estados.length, antes);
  m.login.cancelar();
});

test('the listener can be replaced after creation', async () => {
  const { login, relogio } = montar({ respostas: [tokenOk()] });
  const vistos = [];
  login.aoMudar = (e) => vistos.push(e.fase);
  const fim = login.iniciar();
  await esvaziar();
  await relogio.passar();
  await fim;
  assert.deepEqual(vistos, ['pedindo', 'esperando', 'pronto']);
});
