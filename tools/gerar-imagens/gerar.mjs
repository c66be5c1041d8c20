// Paints the launcher's pictures in a headless chromium page (canvas, seeded noise) and writes them to
// ui/img/ through ImageMagick (JPEG quality, PNG without metadata). The two SVG files of ui/img/ are
// written by hand and not made here. The picture "icone" is the program icon: painted once per size and
// written to desktop/icons/ as the packaging PNG files and icon.ico.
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
const pastaIcones = join(aqui, '..', '..', 'desktop', 'icons');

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

// The program icon's files: PNG files (8-bit RGBA) by size, and the sizes that icon.ico holds.
export const ICONE_PNG = [[32, '32x32.png'], [128, '128x128.png'], [256, '128x128@2x.png'], [512, 'icon.png']];
export const ICONE_ICO = [16, 24, 32, 48, 64, 128, 256];
const PNG_ICONE = ['-define', 'png:color-type=6', '-define', 'png:bit-depth=8', '-define', 'png:compression-level=9'];

const pedidas = process.argv.slice(2);
const escolhidas = pedidas.length ? IMAGENS.filter(([nome]) => pedidas.includes(nome)) : IMAGENS;
const comIcone = !pedidas.length || pedidas.includes('icone');
if (pedidas.length && escolhidas.length + (comIcone ? 1 : 0) !== pedidas.length) {
  console.error(`gerar-imagens: unknown picture; known: ${[...IMAGENS.map(([n]) => n), 'icone'].join(', ')}`);
  process.exit(1);
}

async function pintarPng(pagina, nome, largura, altura) {
  const dados = await pagina.evaluate(([n, l, a]) => window.pintar(n, l, a), [nome, largura, altura]);
  const png = join(temporaria, `${nome}-${largura}x${altura}.png`);
  writeFileSync(png, Buffer.from(dados.slice(dados.indexOf(',') + 1), 'base64'));
  return png;
}

async function gerarIcone(pagina) {
  const tamanhos = [...new Set([...ICONE_PNG.map(([t]) => t), ...ICONE_ICO])].sort((a, b) => a - b);
  const pintados = new Map();
  for (const t of tamanhos) pintados.set(t, await pintarPng(pagina, 'icone', t, t));
  for (const [t, arquivo] of ICONE_PNG) {
    execFileSync('convert', [pintados.get(t), '-strip', ...PNG_ICONE, join(pastaIcones, arquivo)]);
  }
  // ImageMagick keeps each frame's alpha: 32-bit entries (the 256 px one PNG-compressed, as Windows reads it).
  const ico = join(pastaIcones, 'icon.ico');
  execFileSync('convert', [...ICONE_ICO.map((t) => pintados.get(t)), '-strip', ico]);
  console.log(`icone  ${ICONE_PNG.map(([, a]) => a).join(', ')}, icon.ico  ${Math.round(statSync(ico).size / 1024)} KiB`);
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
    const png = await pintarPng(pagina, nome, largura, altura);
    const saida = join(destino, `${nome}.${formato}`);
    execFileSync('convert', [png, '-strip', ...opcoes, saida]);
    console.log(`${nome}.${formato}  ${largura}x${altura}  ${Math.round(statSync(saida).size / 1024)} KiB`);
  }
  if (comIcone) await gerarIcone(pagina);
} finally {
  await navegador.close();
  rmSync(temporaria, { recursive: true, force: true });
}
