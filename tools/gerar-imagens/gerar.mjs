// Paints the launcher's pictures in a headless chromium page (canvas, seeded noise) and writes them to
// ui/img/ through ImageMagick (JPEG quality, PNG without metadata). The two SVG files of ui/img/ are
// written by hand and not made here.
//
//   node tools/gerar-imagens/gerar.mjs [name ...]      (default: every picture)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const aqui = dirname(fileURLToPath(import.meta.url));
const destino = join(aqui, '..', '..', 'ui', 'img');

// name, width, height, output format and its ImageMagick options.
export const IMAGENS = [
  ['castelo', 1800, 1013, 'jpg', ['-quality', '84', '-sampling-factor', '4:2:0', '-interlace', 'Plane']],
  ['castelo-lago', 1672, 941, 'jpg', ['-quality', '84', '-sampling-factor', '4:2:0', '-interlace', 'Plane']],
  ['corredor', 1672, 941, 'jpg', ['-quality', '84', '-sampling-factor', '4:2:0', '-interlace', 'Plane']],
  ['painel', 885, 734, 'jpg', ['-quality', '84', '-sampling-factor', '4:2:0']],
  ['botao-ouro', 524, 111, 'png', ['-define', 'png:compression-level=9']],
  ['barra-preta', 655, 86, 'png', ['-define', 'png:compression-level=9']],
  ['barra-verde', 655, 86, 'png', ['-define', 'png:compression-level=9']],
  ['logo', 900, 300, 'png', ['-define', 'png:compression-level=9']],
];

const pedidas = process.argv.slice(2);
const escolhidas = pedidas.length ? IMAGENS.filter(([nome]) => pedidas.includes(nome)) : IMAGENS;
if (pedidas.length && escolhidas.length !== pedidas.length) {
  console.error(`gerar-imagens: unknown picture; known: ${IMAGENS.map(([n]) => n).join(', ')}`);
  process.exit(1);
}

const temporaria = mkdtempSync(join(tmpdir(), 'orvel-imagens-'));
const navegador = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync', '--allow-file-access-from-files'],
});
try {
  const pagina = await navegador.newPage();
  pagina.on('pageerror', (erro) => console.error(`gerar-imagens: ${erro.message}`));
  await pagina.goto(pathToFileURL(join(aqui, 'pagina.html')).href);
  await pagina.waitForFunction(() => typeof window.pintar === 'function');
  for (const [nome, largura, altura, formato, opcoes] of escolhidas) {
    const dados = await pagina.evaluate(([n, l, a]) => window.pintar(n, l, a), [nome, largura, altura]);
    const png = join(temporaria, `${nome}.png`);
    writeFileSync(png, Buffer.from(dados.slice(dados.indexOf(',') + 1), 'base64'));
    const saida = join(destino, `${nome}.${formato}`);
    execFileSync('convert', [png, '-strip', ...opcoes, saida]);
    console.log(`${nome}.${formato}  ${largura}x${altura}  ${Math.round(statSync(saida).size / 1024)} KiB`);
  }
} finally {
  await navegador.close();
  rmSync(temporaria, { recursive: true, force: true });
}
