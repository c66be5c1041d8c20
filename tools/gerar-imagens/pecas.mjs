// The panel frame, the gold button and the two leather bars.
import { limitar, misturar, degrau } from './ruido.mjs';
import { sombrearOuro, couro } from './ouro.mjs';

// Height of a gold moulding at distance d (px) from its outer edge, for profiles given as
// [[d, height], ...] with smooth steps between.
function perfil(pontos, d) {
  if (d <= pontos[0][0]) return pontos[0][1];
  for (let i = 1; i < pontos.length; i++) {
    const [d1, h1, forma = 'reto'] = pontos[i];
    const [d0, h0] = pontos[i - 1];
    if (d <= d1) {
      const t = (d - d0) / (d1 - d0);
      if (forma === 'redondo') return h0 + (h1 - h0) * Math.sin((t * Math.PI) / 2);
      if (forma === 'conta') return Math.max(h0, h1) + Math.sin(t * Math.PI) * 3;
      if (forma === 'concavo') return h0 + (h1 - h0) * (1 - Math.cos((t * Math.PI) / 2));
      return h0 + (h1 - h0) * (t * t * (3 - 2 * t));
    }
  }
  return pontos[pontos.length - 1][1];
}

// ---- panel: dark green leather in an ornate gold frame (border image sliced 110 px from each edge)

const PERFIL_PAINEL = [
  [0, 0],
  [3, 3],
  [13, 5, 'conta'],
  [15, 3],
  [18, 3.5],
  [44, 9, 'concavo'],
  [48, 5],
  [82, 5],
  [86, 6],
  [94, 7, 'conta'],
  [97, 4],
  [100, 4.5],
  [104, 0],
];

export function pintarPainel(ctx, w, h) {
  const altura = new Float32Array(w * h);
  const dentro = new Uint8Array(w * h);
  const borda = 104;
  const periodo = 34;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      const dl = x;
      const dr = w - 1 - x;
      const dt = y;
      const db = h - 1 - y;
      const d = Math.min(dl, dr, dt, db);
      if (d >= borda) continue;
      dentro[i] = 1;
      let hh = perfil(PERFIL_PAINEL, d);
      // Egg-and-dart along the band between 48 and 82 px.
      if (d > 48 && d < 82) {
        const s = d === dt || d === db ? x : y;
        const comprimento = d === dt || d === db ? w : h;
        // Keep the repeat whole on each side, centred.
        const n = Math.round((comprimento - 2 * borda) / periodo);
        const p = (comprimento - 2 * borda) / n;
        const u = (((s - borda) / p) % 1 + 1) % 1;
        const v = (d - 65) / 15;
        const ovo = 1 - ((u - 0.5) / 0.34) ** 2 - v * v;
        if (ovo > 0) hh += Math.sqrt(ovo) * 7;
        const dardo = Math.abs(u < 0.5 ? u : 1 - u);
        if (dardo < 0.06 && Math.abs(v) < 0.8) hh += (1 - dardo / 0.06) * 3 * (1 - Math.abs(v));
      }
      // Corner rosettes.
      for (const [cx, cy] of [[64, 64], [w - 65, 64], [64, h - 65], [w - 65, h - 65]]) {
        const rx = x - cx;
        const ry = y - cy;
        const r = Math.hypot(rx, ry);
        if (r < 30) {
          const a = Math.atan2(ry, rx);
          const petala = Math.abs(Math.cos(a * 4)) ** 0.6;
          const miolo = r < 9 ? Math.sqrt(1 - (r / 9) ** 2) * 6 : 0;
          const coroa = r >= 9 && r < 30 ? Math.sin(((r - 9) / 21) * Math.PI) * 5 * (0.55 + 0.45 * petala) : 0;
          hh = Math.max(hh * 0.4 + 4, 5 + miolo + coroa);
        }
      }
      altura[i] = hh;
    }
  }
  const img = ctx.createImageData(w, h);
  sombrearOuro(altura, w, h, (i) => dentro[i], img.data, { relevo: 1.3 });
  // An older, deeper gold than the buttons', so the frame sits back behind its content.
  for (let i = 0; i < w * h; i++) {
    if (!dentro[i]) continue;
    img.data[i * 4] *= 0.86;
    img.data[i * 4 + 1] *= 0.8;
    img.data[i * 4 + 2] *= 0.74;
  }
  // Leather inside, shadowed under the frame's lip.
  const pele = couro([26, 58, 38], { semente: 21, escala: 3.4, mancha: 0.3 });
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      if (dentro[i]) continue;
      const d = Math.min(x, y, w - 1 - x, h - 1 - y) - borda;
      const sombra = 0.35 + 0.65 * degrau(0, 26, d);
      const cx = (x / w - 0.5) * 2;
      const cy = (y / h - 0.5) * 2;
      const centro = 1 - 0.25 * limitar((cx * cx + cy * cy) / 2);
      const c = pele(x, y);
      const k = i * 4;
      img.data[k] = c[0] * sombra * centro;
      img.data[k + 1] = c[1] * sombra * centro;
      img.data[k + 2] = c[2] * sombra * centro;
      img.data[k + 3] = 255;
    }
  }
  ctx.putImageData(img, 0, 0);
}

// ---- signed distance to a rectangle with cut (chamfered) or rounded corners, positive inside

function distanciaChanfro(x, y, w, h, corte) {
  const dx = Math.min(x, w - 1 - x);
  const dy = Math.min(y, h - 1 - y);
  const diag = (dx + dy - corte) / Math.SQRT2;
  return Math.min(dx, dy, diag);
}

function distanciaRedondo(x, y, w, h, raio) {
  const px = Math.abs(x - (w - 1) / 2) - ((w - 1) / 2 - raio);
  const py = Math.abs(y - (h - 1) / 2) - ((h - 1) / 2 - raio);
  const fora = Math.hypot(Math.max(px, 0), Math.max(py, 0)) + Math.min(Math.max(px, py), 0);
  return raio - fora;
}

// ---- gold button: a gold plate with a bevelled frame and cut corners (sliced 22 px / 50 px)

const PERFIL_BOTAO = [
  [0, 0],
  [2.5, 3, 'redondo'],
  [7, 4.2, 'conta'],
  [9, 2.5],
  [10.5, 2.5],
  [14, 1],
];

export function pintarBotaoOuro(ctx, w, h) {
  const altura = new Float32Array(w * h);
  const alfa = new Float32Array(w * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      const d = distanciaChanfro(x + 0.5, y + 0.5, w, h, 18);
      alfa[i] = limitar(d + 0.5);
      if (alfa[i] <= 0) continue;
      let hh = perfil(PERFIL_BOTAO, d);
      // The plate: slightly domed top to bottom.
      if (d >= 14) hh = 1 + Math.sin((y / (h - 1)) * Math.PI) * 1.6;
      altura[i] = hh;
    }
  }
  const img = ctx.createImageData(w, h);
  sombrearOuro(altura, w, h, (i) => alfa[i] > 0, img.data, { relevo: 0.9, desgaste: 0.06, semente: 5 });
  // Brushed streaks and a warm lift on the plate, so dark text reads on it.
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      const k = i * 4;
      if (alfa[i] <= 0) continue;
      const d = distanciaChanfro(x + 0.5, y + 0.5, w, h, 18);
      if (d >= 13) {
        // The plate: bright gold at the top, deeper amber below, a sheen line above the middle and
        // fine horizontal brushing.
        const t = y / (h - 1);
        const escova = Math.sin(y * 2.1 + Math.sin(x * 0.013 + y) * 2) * 0.035;
        const c = [
          misturar(250, 196, t) ,
          misturar(214, 136, t),
          misturar(136, 58, t),
        ];
        const lustro = Math.exp(-((t - 0.36) ** 2) / 0.004) * 0.14;
        const l = 1 + escova + lustro;
        img.data[k] = Math.min(255, c[0] * l);
        img.data[k + 1] = Math.min(255, c[1] * l);
        img.data[k + 2] = Math.min(255, c[2] * l);
      }
      img.data[k + 3] = 255 * alfa[i];
    }
  }
  ctx.putImageData(img, 0, 0);
}

// ---- leather bars in a gold frame (stretched to the box; the green one also frames a button)

const PERFIL_BARRA = [
  [0, 0],
  [2, 2.6, 'redondo'],
  [6.5, 3.8, 'conta'],
  [8.5, 2.2],
  [10, 0.4],
];

function pintarBarra(ctx, w, h, cor, brilho, semente) {
  const altura = new Float32Array(w * h);
  const alfa = new Float32Array(w * h);
  const raio = 22;
  const moldura = 10;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      const d = distanciaRedondo(x + 0.5, y + 0.5, w, h, raio);
      alfa[i] = limitar(d + 0.5);
      if (alfa[i] > 0 && d < moldura) altura[i] = perfil(PERFIL_BARRA, d);
    }
  }
  const img = ctx.createImageData(w, h);
  sombrearOuro(altura, w, h, (i) => alfa[i] > 0, img.data, { relevo: 1, desgaste: 0.08, semente });
  const pele = couro(cor, { semente, escala: 2.6, mancha: 0.18 });
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      const k = i * 4;
      if (alfa[i] <= 0) continue;
      const d = distanciaRedondo(x + 0.5, y + 0.5, w, h, raio);
      if (d >= moldura) {
        const c = pele(x, y);
        const fundo = d - moldura;
        const sombra = 0.45 + 0.55 * degrau(0, 9, fundo);
        // A soft sheen across the upper half of the leather.
        const t = (y - moldura) / (h - 2 * moldura);
        const lustro = 1 + brilho * Math.exp(-((t - 0.3) ** 2) / 0.03);
        const fundoEscuro = 1 - 0.25 * degrau(0.6, 1, t);
        img.data[k] = Math.min(255, c[0] * sombra * lustro * fundoEscuro);
        img.data[k + 1] = Math.min(255, c[1] * sombra * lustro * fundoEscuro);
        img.data[k + 2] = Math.min(255, c[2] * sombra * lustro * fundoEscuro);
      }
      img.data[k + 3] = 255 * alfa[i];
    }
  }
  ctx.putImageData(img, 0, 0);
}

export const pintarBarraPreta = (ctx, w, h) => pintarBarra(ctx, w, h, [24, 21, 20], 0.35, 31);
export const pintarBarraVerde = (ctx, w, h) => pintarBarra(ctx, w, h, [44, 128, 70], 0.45, 41);
