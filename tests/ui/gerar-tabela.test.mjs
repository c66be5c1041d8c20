// The asset table generator: deterministic output, refusal of a ui/ folder that is not exactly the table's
// keys or whose copies of build settings differ from the build's, and hash sources computed independently.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHAVES } from '../../tools/gerar-tabela.mjs';

const raiz = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const gerador = join(raiz, 'tools', 'gerar-tabela.mjs');

function pastaUi(arquivos) {
  const pasta = mkdtempSync(join(tmpdir(), 'orvel-ui-'));
  for (const [chave, texto] of Object.entries(arquivos)) {
    mkdirSync(dirname(join(pasta, chave)), { recursive: true });
    writeFileSync(join(pasta, chave), texto);
  }
  return pasta;
}

// Every key of the table, each a few bytes, with `arquivos` over them.
const completa = (arquivos = {}) => pastaUi({ ...Object.fromEntries(CHAVES.map((c) => [c.slice(1), 'x'])), ...arquivos });

const gerarEm = (pasta, ...ajustes) => spawnSync('node', [gerador, pasta, join(pasta, 'saida.cpp'), ...ajustes], { encoding: 'utf8' });

test('two runs over the same files write byte-identical sources', () => {
  const saida = mkdtempSync(join(tmpdir(), 'orvel-tabela-'));
  try {
    execFileSync('node', [gerador, join(raiz, 'ui'), join(saida, 'a.cpp')]);
    execFileSync('node', [gerador, join(raiz, 'ui'), join(saida, 'b.cpp')]);
    assert.ok(readFileSync(join(saida, 'a.cpp')).equals(readFileSync(join(saida, 'b.cpp'))));
  } finally {
    rmSync(saida, { recursive: true, force: true });
  }
});

test('a file that is not one of the table keys is refused', () => {
  const pasta = pastaUi({ 'index.html': 'x', 'js/extra.mjs': 'export {}', 'LICENSE': 'x' });
  try {
    const r = spawnSync('node', [gerador, pasta, join(pasta, 'saida.cpp')], { encoding: 'utf8' });
    assert.notEqual(r.status, 0);
    assert.match(r.stderr, /\/LICENSE/);
    assert.match(r.stderr, /\/js\/extra\.mjs/);
  } finally {
    rmSync(pasta, { recursive: true, force: true });
  }
});

test('a folder without some of the keys is refused, naming each missing one, and nothing is written', () => {
  const pasta = completa();
  rmSync(join(pasta, 'fontes', 'im-fell-english-sc-latin-400-normal.woff2'));
  rmSync(join(pasta, 'js', 'espera.mjs'));
  try {
    const r = gerarEm(pasta);
    assert.notEqual(r.status, 0);
    assert.match(r.stderr, /missing from ui\/: \/js\/espera\.mjs, \/fontes\/im-fell-english-sc-latin-400-normal\.woff2 /);
    assert.match(r.stderr, /run `npm ci`/);
    assert.equal(existsSync(join(pasta, 'saida.cpp')), false);
    writeFileSync(join(pasta, 'js', 'espera.mjs'), 'x');
    writeFileSync(join(pasta, 'fontes', 'im-fell-english-sc-latin-400-normal.woff2'), 'x');
    assert.equal(gerarEm(pasta).status, 0);
  } finally {
    rmSync(pasta, { recursive: true, force: true });
  }
});

test('the page copies of the invitation and the avatar host must equal the settings the build gives', () => {
  const ui = join(raiz, 'ui');
  const saida = mkdtempSync(join(tmpdir(), 'orvel-tabela-'));
  const semLinha = completa();
  const duasLinhas = completa({ 'js/telas.mjs': "export const HOST_AVATAR = 'a.example';\nconst HOST_AVATAR = 'a.example';\n" });
  const convite = 'ORVEL_CONVITE_ARCANEMP=https://discord.gg/arcanemp4u';
  const host = 'ORVEL_HOST_AVATAR=cdn.discordapp.com';
  const casos = [
    [ui, [convite, host], null],
    [ui, ['ORVEL_CONVITE_ARCANEMP=https://discord.gg/outro', host], /\/js\/main\.mjs: DISCORD_ARCANEMP is 'https:\/\/discord\.gg\/arcanemp4u' but the build has ORVEL_CONVITE_ARCANEMP=https:\/\/discord\.gg\/outro/],
    [ui, [convite, 'ORVEL_HOST_AVATAR=media.discordapp.net'], /\/js\/telas\.mjs: HOST_AVATAR is 'cdn\.discordapp\.com' but the build has ORVEL_HOST_AVATAR=media\.discordapp\.net/],
    [ui, ['ORVEL_CONVITE=https://discord.gg/arcanemp4u'], /no page constant copies ORVEL_CONVITE/],
    [semLinha, [convite], /\/js\/main\.mjs must hold one line `const DISCORD_ARCANEMP = '…';` \(a copy of ORVEL_CONVITE_ARCANEMP\); found 0/],
    [duasLinhas, [host], /\/js\/telas\.mjs must hold one line `const HOST_AVATAR = '…';` .*found 2/],
  ];
  try {
    for (const [pasta, ajustes, recusa] of casos) {
      const r = spawnSync('node', [gerador, pasta, join(saida, 'a.cpp'), ...ajustes], { encoding: 'utf8' });
      if (recusa) {
        assert.notEqual(r.status, 0, ajustes.join(' '));
        assert.match(r.stderr, recusa);
      } else {
        assert.equal(r.status, 0, r.stderr);
      }
    }
  } finally {
    for (const pasta of [saida, semLinha, duasLinhas]) rmSync(pasta, { recursive: true, force: true });
  }
});

test('hash sources are the sorted SHA-256/Base64 of each module, and only of modules', async () => {
  const pasta = completa({ 'js/main.mjs': 'export const a = 1;\n', 'js/api.mjs': 'export const b = 2;\n' });
  try {
    execFileSync('node', [gerador, pasta, join(pasta, 'saida.cpp')]);
    const fonte = readFileSync(join(pasta, 'saida.cpp'), 'utf8');
    const esperadas = CHAVES.filter((c) => c.endsWith('.mjs'))
      .map((c) => `'sha256-${createHash('sha256').update(readFileSync(join(pasta, c.slice(1)))).digest('base64')}'`)
      .sort();
    const achadas = [...fonte.matchAll(/"('sha256-[^"]+')"/g)].map((m) => m[1]);
    assert.equal(achadas.length, 15);
    assert.deepEqual(achadas, esperadas);
    assert.ok(achadas.every((f) => f.length === 53));
  } finally {
    rmSync(pasta, { recursive: true, force: true });
  }
});
