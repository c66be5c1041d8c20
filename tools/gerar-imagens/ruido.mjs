// Seeded random numbers and gradient noise, so that every run paints the same pictures.

export function aleatorio(semente) {
  let a = semente >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// 2-D Perlin noise in about [-1, 1], with a permutation drawn from the seed.
export function ruido2d(semente) {
  const rnd = aleatorio(semente);
  const p = new Uint8Array(512);
  const base = Array.from({ length: 256 }, (_, i) => i);
  for (let i = 255; i > 0; i--) {
    const j = Math.floor(rnd() * (i + 1));
    [base[i], base[j]] = [base[j], base[i]];
  }
  for (let i = 0; i < 512; i++) p[i] = base[i & 255];
  const suave = (t) => t * t * t * (t * (t * 6 - 15) + 10);
  const grad = (h, x, y) => {
    switch (h & 7) {
      case 0: return x + y;
      case 1: return -x + y;
      case 2: return x - y;
      case 3: return -x - y;
      case 4: return x;
      case 5: return -x;
      case 6: return y;
      default: return -y;
    }
  };
  return (x, y) => {
    const xi = Math.floor(x);
    const yi = Math.floor(y);
    const X = xi & 255;
    const Y = yi & 255;
    const xf = x - xi;
    const yf = y - yi;
    const u = suave(xf);
    const v = suave(yf);
    const aa = p[p[X] + Y];
    const ab = p[p[X] + Y + 1];
    const ba = p[p[X + 1] + Y];
    const bb = p[p[X + 1] + Y + 1];
    const l1 = grad(aa, xf, yf) + u * (grad(ba, xf - 1, yf) - grad(aa, xf, yf));
    const l2 = grad(ab, xf, yf - 1) + u * (grad(bb, xf - 1, yf - 1) - grad(ab, xf, yf - 1));
    return (l1 + v * (l2 - l1)) * 0.9;
  };
}

// Fractal sum of octaves.
export function fbm(ruido, oitavas = 5, ganho = 0.5, lacuna = 2) {
  return (x, y) => {
    let soma = 0;
    let amp = 1;
    let freq = 1;
    let norma = 0;
    for (let i = 0; i < oitavas; i++) {
      soma += amp * ruido(x * freq, y * freq);
      norma += amp;
      amp *= ganho;
      freq *= lacuna;
    }
    return soma / norma;
  };
}

export const limitar = (v, a = 0, b = 1) => (v < a ? a : v > b ? b : v);
export const misturar = (a, b, t) => a + (b - a) * t;
export const degrau = (a, b, v) => {
  const t = limitar((v - a) / (b - a));
  return t * t * (3 - 2 * t);
};

// Cellular noise: for a point, the distances to the nearest and second-nearest feature points and the
// nearest cell's own random value (0..1), on a jittered grid of unit cells.
export function celulas(semente) {
  const hash = (i, j, k) => {
    let h = (i * 374761393 + j * 668265263 + k * 982451653 + semente * 144665) | 0;
    h = Math.imul(h ^ (h >>> 13), 1274126177);
    return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
  };
  return (x, y) => {
    const xi = Math.floor(x);
    const yi = Math.floor(y);
    let f1 = 9;
    let f2 = 9;
    let id = 0;
    for (let j = -1; j <= 1; j++) {
      for (let i = -1; i <= 1; i++) {
        const cx = xi + i;
        const cy = yi + j;
        const px = cx + hash(cx, cy, 1);
        const py = cy + hash(cx, cy, 2);
        const d = Math.hypot(px - x, py - y);
        if (d < f1) {
          f2 = f1;
          f1 = d;
          id = hash(cx, cy, 3);
        } else if (d < f2) {
          f2 = d;
        }
      }
    }
    return [f1, f2, id];
  };
}
