// The asset table generator: deterministic output, refusal of files the table does not hold, and hash
// sources computed independently.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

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

test('hash sources are the sorted SHA-256/Base64 of each module, and only of modules', async () => {
  const modulos = { 'js/main.mjs': 'export const a = 1;\n', 'js/api.mjs': 'export const b = 2;\n' };
  const pasta = pastaUi({ 'index.html': '<!doctype html>', 'css/launcher.css': 'body{}', ...modulos });
  try {
    execFileSync('node', [gerador, pasta, join(pasta, 'saida.cpp')]);
    const fonte = readFileSync(join(pasta, 'saida.cpp'), 'utf8');
    const esperadas = Object.values(modulos)
      .map((t) => `'sha256-${createHash('sha256').update(t).digest('base64')}'`)
      .sort();
    const achadas = [...fonte.matchAll(/"('sha256-[^"]+')"/g)].map((m) => m[1]);
    assert.deepEqual(achadas, esperadas);
    assert.ok(achadas.every((f) => f.length === 53));
  } finally {
    rmSync(pasta, { recursive: true, force: true });
  }
});
