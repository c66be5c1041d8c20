// Gold and leather as relief: a height map lit from the upper left, shaded with a gold ramp and a
// specular glint; a pebbled leather grain for the panels and bars.
import { limitar, misturar, ruido2d, fbm, celulas } from './ruido.mjs';
import { rampa } from './comum.mjs';

const OURO = [
  [0, [38, 22, 6]],
  [0.25, [96, 62, 20]],
  [0.5, [170, 124, 52]],
  [0.72, [218, 176, 96]],
  [0.9, [246, 218, 150]],
  [1, [255, 244, 206]],
];

const LUZ = (() => {
  const v = [-0.55, -0.75, 1.1];
  const n = Math.hypot(...v);
  return v.map((c) => c / n);
})();

// Shades a relief: `altura` is a Float32Array of w*h heights (in pixels of relief), `dentro(i)` whether a
// pixel belongs to the gold. Writes RGBA into `saida` (Uint8ClampedArray) for those pixels.
export function sombrearOuro(altura, w, h, dentro, saida, { relevo = 1, desgaste = 0.12, semente = 3 } = {}) {
  const n = fbm(ruido2d(semente), 4, 0.55);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      if (!dentro(i)) continue;
      const hx = (altura[y * w + Math.min(w - 1, x + 1)] - altura[y * w + Math.max(0, x - 1)]) / 2;
      const hy = (altura[Math.min(h - 1, y + 1) * w + x] - altura[Math.max(0, y - 1) * w + x]) / 2;
      let nx = -hx * relevo;
      let ny = -hy * relevo;
      let nz = 1;
      const m = Math.hypot(nx, ny, nz);
      nx /= m;
      ny /= m;
      nz /= m;
      const dif = nx * LUZ[0] + ny * LUZ[1] + nz * LUZ[2];
      // Reflection of the light towards a viewer straight above.
      const rz = 2 * dif * nz - LUZ[2];
      const esp = Math.pow(limitar(rz), 24);
      const ruido = n(x / 6, y / 6) * desgaste;
      // Polished metal mirrors its surroundings: a dark band and a bright band as the surface turns.
      const ambiente = Math.sin(ny * 5.5 - nx * 2.5 + 0.6) * 0.1;
      const t = limitar(dif * 1.05 - 0.2 + ambiente + ruido);
      const c = rampa(OURO, t);
      const k = i * 4;
      saida[k] = c[0] + esp * 120;
      saida[k + 1] = c[1] + esp * 110;
      saida[k + 2] = c[2] + esp * 80;
      saida[k + 3] = 255;
    }
  }
}

// Pebbled leather: base colour, grain of small cells, mottling, lit like the gold.
export function couro(base, { semente = 1, escala = 3.2, mancha = 0.22 } = {}) {
  const grao = celulas(semente);
  const mosqueado = fbm(ruido2d(semente + 1), 5, 0.55);
  const fino = ruido2d(semente + 2);
  return (x, y) => {
    const [f1, f2] = grao(x / escala, y / escala);
    const bolha = limitar(1 - f1 * 1.1);
    const vinco = 1 - limitar((f2 - f1) * 6);
    const m = mosqueado(x / 90, y / 90) * mancha + fino(x / 1.5, y / 1.5) * 0.05;
    const luz = 0.82 + bolha * 0.22 - vinco * 0.28 + m;
    return [base[0] * luz, base[1] * luz, base[2] * luz];
  };
}

export const suavizar = (v, a, b) => limitar((v - a) / (b - a));
export { misturar };
