import { test } from 'node:test';
import assert from 'node:assert/strict';
import { criarJogar, TEMPO_ABRINDO_MS, ERRO_ABRIR, ERRO_SEM_LINK } from '../../ui/js/jogar.mjs';
import { ERRO_PONTE } from '../../ui/js/api.mjs';

const esvaziar = () => new Promise((pronto) => setImmediate(pronto));

function adiado() {
  let resolver;
  const promessa = new Promise((sim) => {
    resolver = sim;
  });
  return { promessa, resolver };
}

// A clock whose waits end only when the test says so.
function relogioFalso() {
  const esperas = [];
  return {
    esperas,
    agora: () => 0,
    esperar(ms) {
      const espera = adiado();
      esperas.push({ ms, ...espera });
      return espera.promessa;
    },
  };
}

function montar({ passe, abrirLink = async () => null } = {}) {
  const estados = [];
  const pedidos = [];
  const links = [];
  const relogio = relogioFalso();
  const api = {
    passe: async () => {
      pedidos.push('passe');
      return passe ? passe() : { ok: true, dados: { link: 'arcanemp://127.0.0.1:27015?ticket=abc' } };
    },
  };
  const ponte = {
    abrirLink: async (url) => {
      links.push(url);
      return abrirLink(url);
    },
  };
  const jogar = criarJogar({ api, ponte, relogio });
  jogar.aoMudar = (estado) => estados.push(estado);
  return { jogar, estados, pedidos, links, relogio };
}

test('a double click asks for one pass; the lock holds for 8000 ms, then the button is free again', async () => {
  const { jogar, estados, pedidos, links, relogio } = montar();
  const primeiro = jogar.clicar();
  const segundo = jogar.clicar();
  await segundo; // ignored at once
  await esvaziar();
  assert.deepEqual(pedidos, ['passe']);
  assert.deepEqual(links, ['arcanemp://127.0.0.1:27015?ticket=abc']);
  assert.deepEqual(estados, [{ fase: 'pedindo' }, { fase: 'abrindo' }]);
  assert.deepEqual(
    relogio.esperas.map((e) => e.ms),
    [TEMPO_ABRINDO_MS],
  );

  await jogar.clicar(); // during the lock
  assert.deepEqual(pedidos, ['passe']);

  relogio.esperas[0].resolver();
  await primeiro;
  assert.deepEqual(estados.at(-1), { fase: 'livre' });

  // Free again: the next click asks anew.
  jogar.clicar();
  await esvaziar();
  assert.deepEqual(pedidos, ['passe', 'passe']);
});

test('every failure ends in "erro" with its own message and frees the button', async () => {
  const casos = [
    ['portal refusal', { passe: () => ({ ok: false, status: 503, erro: 'O servidor está fechado agora.' }) }, 'O servidor está fechado agora.'],
    ['no link', { passe: () => ({ ok: true, dados: { expiraEm: 1 } }) }, ERRO_SEM_LINK],
    ['empty link', { passe: () => ({ ok: true, dados: { link: '' } }) }, ERRO_SEM_LINK],
    ['link not a text', { passe: () => ({ ok: true, dados: { link: 42 } }) }, ERRO_SEM_LINK],
    ['link refused', { abrirLink: () => Promise.reject(new Error('Este link não pode ser aberto pelo launcher.')) }, ERRO_ABRIR],
    ['unexpected exception', { passe: () => { throw new Error('segredo interno'); } }, ERRO_PONTE],
  ];
  for (const [nome, opcoes, mensagem] of casos) {
    const { jogar, estados, pedidos, relogio } = montar(opcoes);
    await jogar.clicar();
    assert.deepEqual(estados, [{ fase: 'pedindo' }, { fase: 'erro', erro: mensagem }], nome);
    assert.equal(relogio.esperas.length, 0, nome);
    await jogar.clicar();
    assert.equal(pedidos.length, 2, `${nome}: the next click asks again`);
  }
});

test('a listener that throws does not stop the flow', async () => {
  const { jogar, links, relogio } = montar();
  jogar.aoMudar = () => {
    throw new Error('pintura falhou');
  };
  const fluxo = jogar.clicar();
  await esvaziar();
  assert.equal(links.length, 1);
  relogio.esperas[0].resolver();
  await fluxo;
});
