// The test portal as `make run` starts it: the tokens it issued outlive a restart when it keeps them in a
// file, and a port it cannot have ends it at once with one line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';

const SERVIDOR = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'portal', 'servidor.mjs');
const dormir = (ms) => new Promise((pronto) => setTimeout(pronto, ms));

// Starts the portal with these switches; resolves once it listens, with its address, or once it has ended.
async function iniciar(pasta, opcoes = []) {
  const portaArquivo = join(pasta, `.porta-${Math.random().toString(36).slice(2)}`);
  const processo = spawn(process.execPath, [SERVIDOR, '--porta-arquivo', portaArquivo, ...opcoes], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let erros = '';
  processo.stderr.on('data', (p) => (erros += p));
  const fim = once(processo, 'exit');
  let terminou = false;
  fim.then(() => (terminou = true));
  for (let i = 0; i < 400 && !terminou && !(existsSync(portaArquivo) && statSync(portaArquivo).size); i++) await dormir(25);
  const porta = existsSync(portaArquivo) ? readFileSync(portaArquivo, 'utf8').trim() : '';
  return {
    porta,
    endereco: `http://127.0.0.1:${porta}`,
    async parar() {
      if (!terminou) processo.kill();
      const [codigo] = await fim;
      return { codigo, erros };
    },
  };
}

async function pedir(portal, rota, { token, corpo } = {}) {
  const resposta = await fetch(`${portal.endereco}/api/launcher/${rota}`, {
    method: corpo ? 'POST' : 'GET',
    headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...(corpo ? { 'Content-Type': 'application/json' } : {}) },
    body: corpo ? JSON.stringify(corpo) : undefined,
  });
  return { status: resposta.status, dados: await resposta.json() };
}

// A device-code sign-in as the launcher makes it: the code, then polls until the token comes.
async function entrar(portal) {
  const { dados } = await pedir(portal, 'aparelho', { corpo: {} });
  for (let vez = 0; vez < 5; vez++) {
    const r = await pedir(portal, 'token', { corpo: { device_code: dados.device_code } });
    if (r.status === 200) return r.dados.token;
  }
  throw new Error('no token after five polls');
}

test('with a tokens file a restarted portal still knows the tokens it issued, and only those', async (t) => {
  const pasta = mkdtempSync(join(tmpdir(), 'orvel-portal-tokens-'));
  t.after(() => rmSync(pasta, { recursive: true, force: true }));
  const arquivo = join(pasta, 'local', 'portal', 'tokens');
  const opcoes = ['--porta', '0', '--tokens', arquivo];

  let portal = await iniciar(pasta, opcoes);
  assert.ok(portal.porta, 'the portal listens');
  const mantido = await entrar(portal);
  const saiu = await entrar(portal);
  assert.equal((await pedir(portal, 'eu', { token: mantido })).status, 200);
  assert.equal((await pedir(portal, 'sair', { token: saiu, corpo: {} })).status, 200);
  assert.equal((await portal.parar()).erros, '');
  assert.equal(statSync(arquivo).mode & 0o777, 0o600, 'the file holds secrets: its owner alone reads it');

  portal = await iniciar(pasta, opcoes);
  t.after(() => portal.parar());
  assert.equal((await pedir(portal, 'eu', { token: mantido })).status, 200, 'a token issued before the restart');
  assert.equal((await pedir(portal, 'passe', { token: mantido })).status, 200);
  for (const token of [saiu, 'tk-never-issued', '']) {
    assert.equal((await pedir(portal, 'eu', { token })).status, 401, `refused: "${token}"`);
  }

  // Without the file (a fresh machine's build/run) nothing is known; without the switch nothing is kept.
  await portal.parar();
  rmSync(join(pasta, 'local'), { recursive: true });
  portal = await iniciar(pasta, opcoes);
  assert.equal((await pedir(portal, 'eu', { token: mantido })).status, 401);
  await portal.parar();

  portal = await iniciar(pasta, ['--porta', '0']);
  const emMemoria = await entrar(portal);
  await portal.parar();
  portal = await iniciar(pasta, ['--porta', '0']);
  assert.equal((await pedir(portal, 'eu', { token: emMemoria })).status, 401);
});

test('a port already taken ends the portal at once with one line saying so', async (t) => {
  const pasta = mkdtempSync(join(tmpdir(), 'orvel-portal-porta-'));
  t.after(() => rmSync(pasta, { recursive: true, force: true }));
  const primeiro = await iniciar(pasta, ['--porta', '0']);
  t.after(() => primeiro.parar());

  const segundo = await iniciar(pasta, ['--porta', primeiro.porta]);
  const { codigo, erros } = await segundo.parar();
  assert.equal(segundo.porta, '', 'the second portal never listened');
  assert.equal(codigo, 1, 'it ended by itself, not by the stop after the wait');
  assert.equal(erros, `test portal: 127.0.0.1:${primeiro.porta} is taken: another program listens there (is another make run open?)\n`);
  assert.equal((await pedir(primeiro, 'status')).status, 200, 'the first portal goes on');
});
