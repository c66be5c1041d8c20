// The packaging icons in desktop/icons: each file at its stated sizes, with transparency, as ImageMagick
// reads them; icon.ico holds the seven sizes as 32-bit images.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const pasta = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'desktop', 'icons');

// One line per image of the file: width, height, colour channels, whether every pixel is opaque.
function identificar(arquivo) {
  const saida = execFileSync('identify', ['-format', '%w %h %[channels] %[opaque]\n', join(pasta, arquivo)], { encoding: 'utf8' });
  return saida.trim().split('\n').map((linha) => {
    const [largura, altura, canais, opaco] = linha.split(' ');
    return { lado: Number(largura), quadrado: largura === altura, canais, opaco };
  });
}

test('each PNG icon is one square RGBA image at its size, with transparent parts', () => {
  const casos = [['32x32.png', 32], ['128x128.png', 128], ['128x128@2x.png', 256], ['icon.png', 512]];
  for (const [arquivo, lado] of casos) {
    assert.deepEqual(identificar(arquivo), [{ lado, quadrado: true, canais: 'srgba', opaco: 'false' }], arquivo);
    // Colour type 6 in the header: 8-bit RGBA, which every packaging tool takes.
    const png = readFileSync(join(pasta, arquivo));
    assert.deepEqual([png[24], png[25]], [8, 6], arquivo);
  }
});

test('icon.ico holds the seven sizes, each a 32-bit image with transparent parts', () => {
  const lados = [16, 24, 32, 48, 64, 128, 256];
  assert.deepEqual(identificar('icon.ico'), lados.map((lado) => ({ lado, quadrado: true, canais: 'srgba', opaco: 'false' })));
  // The directory's own record of each entry: planes 1, 32 bits per pixel (256 is written as 0).
  const ico = readFileSync(join(pasta, 'icon.ico'));
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2), ico.readUInt16LE(4)], [0, 1, lados.length]);
  const entradas = lados.map((_, i) => {
    const e = 6 + i * 16;
    return [ico[e] || 256, ico[e + 1] || 256, ico.readUInt16LE(e + 4), ico.readUInt16LE(e + 6)];
  });
  assert.deepEqual(entradas, lados.map((lado) => [lado, lado, 1, 32]));
});
