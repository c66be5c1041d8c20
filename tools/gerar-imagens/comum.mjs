// Small painting helpers shared by the pictures.
import { aleatorio, limitar, misturar } from './ruido.mjs';

export function novaTela(largura, altura) {
  const tela = document.createElement('canvas');
  tela.width = largura;
  tela.height = altura;
  return [tela, tela.getContext('2d', { willReadFrequently: true })];
}

// Colour at t along stops [[t, [r, g, b]], ...].
export function rampa(paradas, t) {
  if (t <= paradas[0][0]) return paradas[0][1];
  for (let i = 1; i < paradas.length; i++) {
    if (t <= paradas[i][0]) {
      const [t0, c0] = paradas[i - 1];
      const [t1, c1] = paradas[i];
      const k = (t - t0) / (t1 - t0);
      return [misturar(c0[0], c1[0], k), misturar(c0[1], c1[1], k), misturar(c0[2], c1[2], k)];
    }
  }
  return paradas[paradas.length - 1][1];
}

export const rgba = ([r, g, b], a = 1) => `rgba(${Math.round(r)},${Math.round(g)},${Math.round(b)},${a})`;

// Runs `cor(x, y)` -> [r, g, b, a?] (a in 0..255) over a rectangle of the canvas, into its pixels.
export function porPixel(ctx, x0, y0, largura, altura, cor) {
  const img = ctx.getImageData(x0, y0, largura, altura);
  const d = img.data;
  let i = 0;
  for (let y = 0; y < altura; y++) {
    for (let x = 0; x < largura; x++, i += 4) {
      const c = cor(x0 + x, y0 + y, d[i], d[i + 1], d[i + 2], d[i + 3]);
      if (!c) continue;
      d[i] = c[0];
      d[i + 1] = c[1];
      d[i + 2] = c[2];
      d[i + 3] = c.length > 3 ? c[3] : 255;
    }
  }
  ctx.putImageData(img, x0, y0);
}

// Film grain and a soft vignette over the whole canvas.
export function acabamento(ctx, largura, altura, { grao = 6, vinheta = 0.35, semente = 7 } = {}) {
  const rnd = aleatorio(semente);
  porPixel(ctx, 0, 0, largura, altura, (x, y, r, g, b) => {
    const dx = (x / largura - 0.5) * 2;
    const dy = (y / altura - 0.5) * 2;
    const v = 1 - vinheta * limitar((dx * dx * 0.7 + dy * dy) / 1.7);
    const n = (rnd() - 0.5) * grao;
    return [r * v + n, g * v + n, b * v + n];
  });
}
