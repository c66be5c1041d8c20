import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  criarApi,
  TIMEOUT_MS,
  ERRO_REDE,
  ERRO_RESPOSTA,
  ERRO_PONTE,
  ERRO_SEM_TOKEN,
} from '../../ui/js/api.mjs';
import { adiado, esvaziar } from './apoio.mjs';

const json = (corpo, status = 200) => new Response(corpo, { status, headers: { 'Content-Type': 'application/json' } });

// A fetch that records each request and answers from `responder` (a function of the request).
function fetchFalso(responder = () => json('{}')) {
  const pedidos = [];
  const fetch = async (url, opcoes) => {
    pedidos.push({ url, ...opcoes });
    return responder({ url, ...opcoes });
  };
  return { fetch, pedidos };
}

// A bridge whose stored token the test controls; records erasures.
function ponteFalsa(token = 'tok-1') {
  const ponte = {
    token,
    apagados: 0,
    lerToken: async () => ponte.token,
    apagarToken: async () => {
      ponte.apagados += 1;
      ponte.token = null;
    },
  };
  return ponte;
}

// A timer that only fires when the test says so.
function agendadorFalso() {
  const timers = [];
  const agendar = (funcao, ms) => {
    const timer = { funcao, ms, cancelado: false };
    timers.push(timer);
    return () => {
      timer.cancelado = true;
    };
  };
  return { agendar, timers };
}

test('requests: addresses, methods, headers and bodies', async () => {
  const { fetch, pedidos } = fetchFalso();
  const api = criarApi({ base: 'https://portal.exemplo//', fetch, ponte: ponteFalsa('abc') });
  await api.pedirCodigo('');
  await api.pedirCodigo('PC-SALA');
  await api.pegarToken('dc-1');
  await api.status();
  await api.eu();
  await api.passe();
  await api.sair();
  const vistos = pedidos.map(({ url, method, headers, body }) => [url, method, headers, body]);
  const raiz = 'https://portal.exemplo/api/launcher/';
  const jsonCab = { 'Content-Type': 'application/json' };
  assert.deepEqual(vistos, [
    [raiz + 'aparelho', 'POST', jsonCab, '{}'],
    [raiz + 'aparelho', 'POST', jsonCab, '{"aparelho":"PC-SALA"}'],
    [raiz + 'token', 'POST', jsonCab, '{"device_code":"dc-1"}'],
    [raiz + 'status', 'GET', {}, undefined],
    [raiz + 'eu', 'GET', { Authorization: 'Bearer abc' }, undefined],
    [raiz + 'passe', 'POST', { Authorization: 'Bearer abc' }, undefined],
    [raiz + 'sair', 'POST', { Authorization: 'Bearer abc' }, undefined],
  ]);
  assert.ok(pedidos.every((p) => p.signal instanceof AbortSignal));

  const vazio = fetchFalso();
  await criarApi({ base: '', fetch: vazio.fetch, ponte: ponteFalsa() }).status();
  assert.equal(vazio.pedidos[0].url, '/api/launcher/status');
});

test('result shapes', async () => {
  const casos = [
    ['200 object', () => json('{"aberto":true}'), { ok: true, dados: { aberto: true } }],
    ['200 array', () => json('[]'), { ok: false, status: 200, erro: ERRO_RESPOSTA }],
    ['200 null', () => json('null'), { ok: false, status: 200, erro: ERRO_RESPOSTA }],
    ['200 number', () => json('42'), { ok: false, status: 200, erro: ERRO_RESPOSTA }],
    ['200 text', () => json('"oi"'), { ok: false, status: 200, erro: ERRO_RESPOSTA }],
    ['200 invalid', () => json('{nao'), { ok: false, status: 200, erro: ERRO_RESPOSTA }],
    ['200 empty', () => new Response(null, { status: 200 }), { ok: false, status: 200, erro: ERRO_RESPOSTA }],
    ['500 empty erro', () => json('{"erro":""}', 500), { ok: false, status: 500, erro: ERRO_RESPOSTA }],
    ['500 no body', () => new Response(null, { status: 500 }), { ok: false, status: 500, erro: ERRO_RESPOSTA }],
    [
      '400 with erro, codigo, intervalo',
      () => json('{"erro":"Devagar.","codigo":"slow_down","intervalo":10}', 400),
      { ok: false, status: 400, erro: 'Devagar.', codigo: 'slow_down', intervalo: 10 },
    ],
    [
      '400 numeric codigo left out',
      () => json('{"erro":"Não.","codigo":7,"intervalo":"10"}', 400),
      { ok: false, status: 400, erro: 'Não.', intervalo: undefined },
    ],
    ['no connection', () => Promise.reject(new TypeError('Failed to fetch')), { ok: false, rede: true, erro: ERRO_REDE }],
  ];
  for (const [nome, responder, esperado] of casos) {
    const { fetch } = fetchFalso(responder);
    const resultado = await criarApi({ fetch, ponte: ponteFalsa() }).status();
    const limpo = Object.fromEntries(Object.entries(esperado).filter(([, v]) => v !== undefined));
    assert.deepEqual(resultado, limpo, nome);
  }
});

test('the timeout covers the body too: a head in time with a body that never ends gives ERRO_REDE', async () => {
  const { agendar, timers } = agendadorFalso();
  let sinal;
  const fetch = async (url, opcoes) => {
    sinal = opcoes.signal;
    return new Response(new ReadableStream({ start() {} }), { status: 200 });
  };
  const chamada = criarApi({ fetch, ponte: ponteFalsa(), agendar }).status();
  await esvaziar();
  assert.equal(timers.length, 1);
  assert.equal(timers[0].ms, TIMEOUT_MS);
  timers[0].funcao();
  assert.deepEqual(await chamada, { ok: false, rede: true, erro: ERRO_REDE });
  assert.equal(sinal.aborted, true);
});

test('the timeout also ends a request whose head never comes; a finished call stops its timer', async () => {
  const { agendar, timers } = agendadorFalso();
  const cabeca = adiado();
  const api = criarApi({ fetch: () => cabeca.promessa, ponte: ponteFalsa(), agendar, timeoutMs: 50 });
  const chamada = api.eu();
  await esvaziar();
  assert.equal(timers[0].ms, 50);
  timers[0].funcao();
  assert.equal((await chamada).rede, true);

  const rapido = criarApi({ fetch: async () => json('{}'), ponte: ponteFalsa(), agendar });
  assert.equal((await rapido.status()).ok, true);
  assert.equal(timers[1].cancelado, true);
});

test('401 rule: the same token is erased before the sign-out; a newer token is left alone', async () => {
  const ordem = [];
  const ponte = ponteFalsa('velho');
  const apagar = ponte.apagarToken;
  ponte.apagarToken = async () => {
    ordem.push('apagar');
    await apagar();
  };
  const corpo401 = () => json('{"erro":"Sessão expirada."}', 401);
  const api = criarApi({ fetch: fetchFalso(corpo401).fetch, ponte, aoSair: () => ordem.push('sair') });
  assert.deepEqual(await api.eu(), { ok: false, status: 401, erro: 'Sessão expirada.' });
  assert.deepEqual(ordem, ['apagar', 'sair']);

  // A new sign-in stores another token while the pass request travels.
  const resposta = adiado();
  const outra = ponteFalsa('velho');
  let saidas = 0;
  const api2 = criarApi({ fetch: () => resposta.promessa, ponte: outra, aoSair: () => (saidas += 1) });
  const chamada = api2.passe();
  await esvaziar();
  outra.token = 'novo';
  resposta.resolver(corpo401());
  assert.deepEqual(await chamada, { ok: false, status: 401, erro: 'Sessão expirada.' });
  assert.equal(outra.apagados, 0);
  assert.equal(outra.token, 'novo');
  assert.equal(saidas, 0);

  // A token read that fails after the 401 counts as the same token.
  const falha = ponteFalsa('velho');
  let leituras = 0;
  falha.lerToken = async () => {
    leituras += 1;
    if (leituras > 1) throw new Error('sem ponte');
    return 'velho';
  };
  let saiu = 0;
  await criarApi({ fetch: fetchFalso(corpo401).fetch, ponte: falha, aoSair: () => saiu++ }).eu();
  assert.equal(falha.apagados, 1);
  assert.equal(saiu, 1);

  // A 401 on a route that is not authorised erases nothing.
  const publica = ponteFalsa('t');
  await criarApi({ fetch: fetchFalso(corpo401).fetch, ponte: publica, aoSair: () => assert.fail('signed out') }).status();
  assert.equal(publica.apagados, 0);
});

test('authorised calls without a readable token send nothing', async () => {
  const { fetch, pedidos } = fetchFalso();
  let saidas = 0;
  const semToken = criarApi({ fetch, ponte: ponteFalsa(''), aoSair: () => saidas++ });
  assert.deepEqual(await semToken.eu(), { ok: false, status: 401, erro: ERRO_SEM_TOKEN });
  assert.equal(saidas, 1);

  const quebrada = { lerToken: async () => Promise.reject(new Error('x')), apagarToken: async () => {} };
  const api = criarApi({ fetch, ponte: quebrada, aoSair: () => saidas++ });
  assert.deepEqual(await api.passe(), { ok: false, erro: ERRO_PONTE });
  assert.equal(saidas, 1, 'a failed token read does not sign out');
  assert.equal(pedidos.length, 0);

  // A throwing listener never reaches the call.
  const barulhento = criarApi({ fetch, ponte: ponteFalsa(null), aoSair: () => { throw new Error('x'); } });
  assert.equal((await barulhento.eu()).erro, ERRO_SEM_TOKEN);
});

test('sair erases the token whatever the outcome', async () => {
  const ponte = ponteFalsa('abc');
  const api = criarApi({ fetch: () => Promise.reject(new TypeError('offline')), ponte });
  assert.deepEqual(await api.sair(), { ok: false, rede: true, erro: ERRO_REDE });
  assert.equal(ponte.apagados, 1);

  const recusa = ponteFalsa('abc');
  recusa.apagarToken = async () => {
    throw new Error('cofre');
  };
  assert.equal((await criarApi({ fetch: fetchFalso().fetch, ponte: recusa }).sair()).ok, true);
});
