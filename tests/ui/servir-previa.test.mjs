import { test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { iniciarPrevia, lerDefinicoes, PASTA_UI } from '../../tools/servir-previa.mjs';

function pedir(endereco, caminho, metodo = 'GET') {
  return new Promise((pronto, falhou) => {
    const url = new URL(caminho, endereco);
    const req = request(url, { method: metodo, path: caminho }, (res) => {
      const partes = [];
      res.on('data', (p) => partes.push(p));
      res.on('end', () => pronto({ status: res.statusCode, cabecalhos: res.headers, corpo: Buffer.concat(partes) }));
    });
    req.on('error', falhou);
    req.end();
  });
}

test('HTML pages carry the shell\'s policy with one hash source per module; other files carry none', async (t) => {
  const { servidor, endereco, definicoes } = await iniciarPrevia({ porta: 0, portal: 'http://127.0.0.1:9' });
  t.after(() => servidor.close());
  const lidas = lerDefinicoes();
  assert.equal(definicoes.portalUrl, 'http://127.0.0.1:9');

  const pagina = await pedir(endereco, '/');
  assert.equal(pagina.status, 200);
  assert.equal(pagina.cabecalhos['content-type'], 'text/html; charset=utf-8');
  assert.deepEqual(pagina.corpo, readFileSync(join(PASTA_UI, 'index.html')));
  const politica = pagina.cabecalhos['content-security-policy'];
  const diretivas = politica.split('; ');
  assert.deepEqual(diretivas.map((d) => d.split(' ')[0]), ['default-src', 'img-src', 'style-src', 'font-src', 'script-src', 'connect-src']);
  assert.equal(diretivas[1], `img-src 'self' data: https://${lidas.hostAvatar}`);
  assert.equal(diretivas[5], `connect-src 'self' ipc: ${lidas.ipcOrigem} http://127.0.0.1:9`);

  const [, self, ...hashes] = diretivas[4].split(' ');
  assert.equal(self, "'self'");
  const main = `'sha256-${createHash('sha256').update(readFileSync(join(PASTA_UI, 'js', 'main.mjs'))).digest('base64')}'`;
  assert.ok(hashes.includes(main));
  assert.ok(hashes.every((h) => /^'sha256-[A-Za-z0-9+/]{43}='$/.test(h)));
  assert.deepEqual(hashes, [...hashes].sort(), 'sorted');

  const modulo = await pedir(endereco, '/js/main.mjs');
  assert.equal(modulo.cabecalhos['content-type'], 'text/javascript; charset=utf-8');
  assert.equal(modulo.cabecalhos['content-security-policy'], undefined);
});

test('lookup as the shell does it, and nothing outside ui/', async (t) => {
  const { servidor, endereco } = await iniciarPrevia({ porta: 0 });
  t.after(() => servidor.close());
  const indice = readFileSync(join(PASTA_UI, 'index.html'));
  for (const caminho of ['/index', '/nada/aqui.png', '/../CMakeLists.txt', '/%2e%2e/CMakeLists.txt', '/js/../../README.md']) {
    const r = await pedir(endereco, caminho);
    assert.equal(r.status, 200, caminho);
    assert.deepEqual(r.corpo, indice, `${caminho} falls back to index.html`);
  }
  assert.equal((await pedir(endereco, '/', 'POST')).status, 405);
  await assert.rejects(iniciarPrevia({ porta: 0, host: '0.0.0.0' }), /loopback/);
});
