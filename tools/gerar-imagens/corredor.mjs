// A candle-lit castle hall seen down its length, its double doors open on pale light at the far end.
// Ray-cast per pixel (floor, walls, vault, end wall) with candle lights and haze, then the sconces, the
// open door leaves and the banners drawn over in perspective.
import { aleatorio, ruido2d, fbm, limitar, misturar, degrau } from './ruido.mjs';
import { novaTela, rgba, porPixel, acabamento } from './comum.mjs';

const MEIA_LARGURA = 1.6; // walls at X = ±1.6
const CHAO = 1.15; // floor below the eye
const TETO = -2.7; // vault
const FUNDO = 15; // end wall
const PORTA = { meia: 0.95, topo: -2.45, ombro: -1.2 }; // door opening on the end wall
const VAO = 2.2; // bay length (pillar to pillar)
const PILAR = 0.42;

const hash = (a, b, c = 0) => {
  let h = (a * 374761393 + b * 668265263 + c * 2147483647) | 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177);
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
};

// Inside the pointed arch of the door (X, Y on the end wall)? Two arcs of radius r meet at the apex.
function naPorta(x, y) {
  const { meia, ombro } = PORTA;
  if (Math.abs(x) > meia || y > CHAO) return false;
  if (y >= ombro) return true;
  const r = meia * 1.25;
  const dy = y - ombro;
  const a = x - (-meia + r);
  const b = x - (meia - r);
  return a * a + dy * dy <= r * r && b * b + dy * dy <= r * r;
}

// The door's carved frame: the same arch, a little larger.
function naPortaMaior(x, y) {
  const { meia, ombro } = PORTA;
  const m = meia + 0.14;
  if (Math.abs(x) > m || y > CHAO) return false;
  if (y >= ombro) return true;
  const r = m * 1.25;
  const dy = y - ombro;
  const a = x - (-m + r);
  const b = x - (m - r);
  return a * a + dy * dy <= r * r && b * b + dy * dy <= r * r;
}

// Stone blocks in courses; gives [shade, grout].
function blocos(u, v, comp, alt, n) {
  const linha = Math.floor(v / alt);
  const desloc = (linha & 1) * comp * 0.5;
  const col = Math.floor((u + desloc) / comp);
  const fu = (u + desloc) / comp - col;
  const fv = v / alt - linha;
  const borda = Math.min(fu, 1 - fu) * comp;
  const bordaV = Math.min(fv, 1 - fv) * alt;
  const junta = 1 - degrau(0.0, 0.022, Math.min(borda, bordaV));
  const tom = 0.75 + 0.4 * hash(linha, col, 7) + 0.18 * n;
  return [tom, junta];
}

// The eye: focal length in pixels and the picture's centre of projection.
const olho = (w, h) => ({ f: w * 0.56, fx: w * 0.62, fy: h * 0.5 });

const projetar = ({ f, fx, fy }, x, y, z) => [fx + (f * x) / z, fy + (f * y) / z];

function poligono(ctx, cam, pontos) {
  ctx.beginPath();
  pontos.forEach(([x, y, z], i) => {
    const [sx, sy] = projetar(cam, x, y, z);
    if (i === 0) ctx.moveTo(sx, sy);
    else ctx.lineTo(sx, sy);
  });
  ctx.closePath();
}

// Candles: a sconce on each pillar of both walls; the door's pale light.
function velasDoSalao() {
  const velas = [];
  for (let z = 2 + VAO; z < FUNDO - 0.5; z += VAO) {
    for (const lado of [-1, 1]) velas.push({ x: lado * (MEIA_LARGURA - 0.22), y: -0.55, z: z + PILAR / 2, i: 0.55 });
  }
  return velas;
}
const LUZ_PORTA = { x: 0, y: -0.6, z: FUNDO + 0.2 };
const QUENTE = [255, 150, 70];
const FRIA = [170, 190, 230];

// Light reaching a point (with its surface normal, or none for the haze): the candles and the door.
function luzEm(velas, px, py, pz, normal) {
  let r = 0;
  let g = 0;
  let b = 0;
  for (const v of velas) {
    const dx = v.x - px;
    const dy = v.y - py;
    const dz = v.z - pz;
    const d2 = dx * dx + dy * dy + dz * dz;
    const d = Math.sqrt(d2);
    const lambert = normal ? limitar((dx * normal[0] + dy * normal[1] + dz * normal[2]) / d * 0.8 + 0.2) : 1;
    const k = (v.i * lambert) / (0.25 + d2 * 0.9);
    r += QUENTE[0] * k;
    g += QUENTE[1] * k;
    b += QUENTE[2] * k;
  }
  const dx = LUZ_PORTA.x - px;
  const dy = LUZ_PORTA.y - py;
  const dz = LUZ_PORTA.z - pz;
  const d2 = dx * dx + dy * dy + dz * dz;
  const k = 4.5 / (1 + d2 * 0.35);
  return [r + FRIA[0] * k * 0.6, g + FRIA[1] * k * 0.6, b + FRIA[2] * k * 0.6];
}

// The first surface that the eye ray through pixel (px, py) meets, and the point (X, Y, Z) where.
function acertar({ f, fx, fy }, px, py) {
  const dx = (px - fx) / f;
  const dy = (py - fy) / f;
  let t = FUNDO;
  let sup = 'fundo';
  if (dy > 0 && CHAO / dy < t) {
    t = CHAO / dy;
    sup = 'chao';
  }
  if (dy < 0 && TETO / dy < t) {
    t = TETO / dy;
    sup = 'teto';
  }
  if (dx !== 0 && MEIA_LARGURA / Math.abs(dx) < t) {
    t = MEIA_LARGURA / Math.abs(dx);
    sup = 'parede';
  }
  return { sup, X: dx * t, Y: dy * t, Z: t };
}

// Each surface gives its colour before lighting (`base`), its normal, the light it gives off (`emissao`)
// and how much it mirrors (`brilho`, the polished floor stones only).

// The floor: a red carpet with a gold border down the middle, polished stone flags either side.
function chao(X, Z, { grao, manchas }) {
  const normal = [0, -1, 0];
  let base;
  let brilho = 0;
  const tapete = Math.abs(X) < 0.62;
  if (tapete) {
    const friso = Math.abs(X) > 0.5 && Math.abs(X) < 0.56;
    const n = grao(X * 40, Z * 12);
    base = friso ? [150, 110, 48] : [92 + n * 14, 16, 20];
    if (!friso && Math.abs(X) < 0.5) {
      // A faint woven diamond pattern.
      const d = Math.abs(((Z * 2.2) % 1) - 0.5) + Math.abs(X) * 1.6;
      if (Math.abs(d - 0.45) < 0.03) base = [120, 44, 30];
    }
  } else {
    const [tom, junta] = blocos(X + 10, Z, 0.62, 0.62, manchas(X * 2, Z * 2));
    const n = grao(X * 18, Z * 18) * 0.12;
    const c = 62 * (tom + n) * (1 - 0.7 * junta);
    base = [c * 1.0, c * 0.93, c * 0.86];
    brilho = 1 - junta;
  }
  return { base, normal, emissao: [0, 0, 0], brilho };
}

// The side walls: stone courses, pillars at every bay and a recessed pointed arch between them, with tall
// moonlit lancet windows in the right wall's arches.
function parede(X, Y, Z, { grao, manchas }) {
  const lado = Math.sign(X);
  const normal = [-lado, 0, 0];
  let emissao = [0, 0, 0];
  const naBaia = ((Z - 2) % VAO + VAO) % VAO;
  const pilar = naBaia < PILAR;
  const [tom, junta] = blocos(Z, Y + 5, pilar ? 0.42 : 0.58, 0.26, manchas(Z * 1.5, Y * 1.5));
  const n = grao(Z * 14, Y * 14) * 0.15;
  let c = (pilar ? 70 : 56) * (tom + n) * (1 - 0.65 * junta);
  // Recessed pointed arch between the pillars.
  const meio = PILAR + (VAO - PILAR) / 2;
  const u = Math.abs(naBaia - meio) / ((VAO - PILAR) / 2 - 0.12);
  const arcoTopo = -1.55 - 0.55 * Math.sqrt(Math.max(0, 1 - u * u));
  const noArco = !pilar && u < 1 && Y > arcoTopo && Y < 0.6;
  if (noArco) c *= 0.62;
  if (!pilar && u < 1 && Math.abs(Y - arcoTopo) < 0.05) c *= 1.35;
  // Tall lancet windows in the right wall's arches, with moonlight.
  if (lado > 0 && noArco && u < 0.42 && Y > arcoTopo + 0.25 && Y < -0.05) {
    const topoJanela = arcoTopo + 0.25 + 0.25 * (u / 0.42) * (u / 0.42);
    if (Y > topoJanela) {
      const caixilho = Math.abs(u) < 0.05 || Math.abs(((Y + 5) % 0.35) - 0.175) > 0.16;
      emissao = caixilho ? [6, 7, 12] : [40 + 26 * (1 - u), 54 + 30 * (1 - u), 88 + 26 * (1 - u)];
      c *= 0.1;
    }
  }
  if (pilar) {
    // Shade the pillar's edges so it stands out from the wall.
    const e = Math.min(naBaia, PILAR - naBaia) / PILAR;
    c *= 0.7 + 0.6 * degrau(0, 0.25, e);
  }
  return { base: [c * 1.02, c * 0.94, c * 0.85], normal, emissao, brilho: 0 };
}

// The vault: dark stone with ribs across each bay and diagonally.
function teto(X, Z, { grao }) {
  const naBaia = ((Z - 2) % VAO + VAO) % VAO;
  const nervura = naBaia < 0.16 || Math.abs(Math.abs(X) - Math.abs(naBaia - VAO / 2) * 0.9) < 0.05;
  const n = grao(X * 8, Z * 8) * 0.2;
  const c = (nervura ? 30 : 20) * (1 + n);
  return { base: [c, c * 0.92, c * 0.85], normal: [0, 1, 0], emissao: [0, 0, 0], brilho: 0 };
}

// The end wall: stone round the carved door frame, and through the door a pale moonlit courtyard haze,
// brighter low and in the middle.
function fundo(X, Y, { manchas }) {
  const normal = [0, 0, -1];
  if (naPorta(X, Y)) {
    const k = 1 - limitar((Y - PORTA.topo) / (CHAO - PORTA.topo));
    const cx = 1 - Math.abs(X) / PORTA.meia;
    return { base: [0, 0, 0], normal, emissao: [150 + 80 * cx + 25 * k, 160 + 70 * cx + 20 * k, 185 + 50 * cx], brilho: 0 };
  }
  const [tom, junta] = blocos(X + 5, Y + 5, 0.6, 0.36, manchas(X * 2, Y * 2));
  const c = 58 * tom * (1 - 0.6 * junta);
  let base = [c, c * 0.94, c * 0.86];
  // The door's carved frame.
  if (naPortaMaior(X, Y)) {
    base = base.map((v) => v * 1.3);
  }
  return { base, normal, emissao: [0, 0, 0], brilho: 0 };
}

const SUPERFICIES = {
  chao: ({ X, Z }, texturas) => chao(X, Z, texturas),
  parede: ({ X, Y, Z }, texturas) => parede(X, Y, Z, texturas),
  teto: ({ X, Z }, texturas) => teto(X, Z, texturas),
  fundo: ({ X, Y }, texturas) => fundo(X, Y, texturas),
};

// Polished floor: streaks of the candles and of the door, mirrored in the stone, added to [r, g, b].
function reflexos(cam, velas, px, py, brilho, [r, g, b]) {
  const { f, fx, fy } = cam;
  for (const v of [...velas, { ...LUZ_PORTA, i: 2.2, fria: true }]) {
    const sx = fx + (f * v.x) / v.z;
    const sy = fy + (f * (2 * CHAO - v.y)) / v.z;
    const ddx = (px - sx) / (f * 0.012 * (v.fria ? 3 : 1) * (4 / v.z + 0.3));
    const ddy = (py - sy) / (f * 0.05);
    const k = Math.exp(-ddx * ddx - Math.abs(ddy)) * v.i * 0.9 * brilho;
    const c = v.fria ? FRIA : QUENTE;
    r += c[0] * k;
    g += c[1] * k;
    b += c[2] * k;
  }
  return [r, g, b];
}

// Ray-casts every pixel: the surface it meets, lit by the candles and the door, the floor's reflections,
// and a warm haze deepening with distance.
function pintarSalao(ctx, w, h, cam, velas, texturas) {
  porPixel(ctx, 0, 0, w, h, (px, py) => {
    const ponto = acertar(cam, px, py);
    const { X, Y, Z } = ponto;
    const { base, normal, emissao, brilho } = SUPERFICIES[ponto.sup](ponto, texturas);
    const luz = luzEm(velas, X, Y, Z, normal);
    let cor = [
      base[0] * (0.1 + luz[0] / 255) + emissao[0],
      base[1] * (0.1 + luz[1] / 255) + emissao[1],
      base[2] * (0.1 + luz[2] / 255) + emissao[2],
    ];
    if (ponto.sup === 'chao' && brilho > 0) cor = reflexos(cam, velas, px, py, brilho, cor);
    const neblina = 1 - Math.exp(-Z * 0.05);
    return [misturar(cor[0], 74, neblina), misturar(cor[1], 52, neblina), misturar(cor[2], 42, neblina)];
  });
}

// The two door leaves, swung open towards the hall, with their iron bands.
function pintarFolhas(ctx, cam) {
  for (const lado of [-1, 1]) {
    const ang = (68 * Math.PI) / 180;
    const x0 = lado * PORTA.meia;
    const x1 = x0 - lado * PORTA.meia * Math.cos(ang);
    const z1 = FUNDO - PORTA.meia * Math.sin(ang);
    poligono(ctx, cam, [
      [x0, CHAO, FUNDO],
      [x0, PORTA.ombro - 0.2, FUNDO],
      [x1, PORTA.ombro - 0.05, z1],
      [x1, CHAO, z1],
    ]);
    const [ax] = projetar(cam, x0, 0, FUNDO);
    const [bx] = projetar(cam, x1, 0, z1);
    const g = ctx.createLinearGradient(ax, 0, bx, 0);
    g.addColorStop(0, '#3a2414');
    g.addColorStop(0.85, '#1c110a');
    g.addColorStop(1, '#6b4a2c');
    ctx.fillStyle = g;
    ctx.fill();
    ctx.strokeStyle = 'rgba(10,8,8,0.85)';
    for (const y of [-1.0, -0.1, 0.75]) {
      const [ax2, ay2] = projetar(cam, x0, y, FUNDO);
      const [bx2, by2] = projetar(cam, x1, y + 0.03, z1);
      ctx.lineWidth = Math.max(1, (cam.f * 0.06) / FUNDO);
      ctx.beginPath();
      ctx.moveTo(ax2, ay2);
      ctx.lineTo(bx2, by2);
      ctx.stroke();
    }
  }
}

// Banners on the left wall's pillars, darker further down the hall.
function pintarEstandartes(ctx, cam) {
  for (let z = 2 + VAO; z < FUNDO - 2; z += VAO) {
    const x = -MEIA_LARGURA + 0.03;
    const z0 = z + 0.02;
    const z1 = z + PILAR - 0.02;
    poligono(ctx, cam, [
      [x, -2.1, z0],
      [x, -2.1, z1],
      [x, -0.9, z1],
      [x, -0.72, (z0 + z1) / 2],
      [x, -0.9, z0],
    ]);
    const luzZ = 1 / (1 + z * 0.12);
    ctx.fillStyle = rgba([118 * luzZ + 20, 22 * luzZ + 10, 26 * luzZ + 10]);
    ctx.fill();
    poligono(ctx, cam, [
      [x, -2.1, z0],
      [x, -2.1, z1],
      [x, -2.0, z1],
      [x, -2.0, z0],
    ]);
    ctx.fillStyle = rgba([170 * luzZ + 30, 130 * luzZ + 20, 60 * luzZ + 10]);
    ctx.fill();
  }
}

// Sconces, far to near: an iron cup, the candle, the flame and its glow.
function pintarArandelas(ctx, cam, velas, rnd) {
  const ordem = [...velas].sort((a, b) => b.z - a.z);
  for (const v of ordem) {
    const [sx, sy] = projetar(cam, v.x, v.y, v.z);
    const esc = cam.f / v.z;
    ctx.fillStyle = '#120c08';
    ctx.fillRect(sx - esc * 0.05, sy + esc * 0.02, esc * 0.1, esc * 0.05);
    ctx.fillStyle = '#e9dcc0';
    ctx.fillRect(sx - esc * 0.018, sy - esc * 0.07, esc * 0.036, esc * 0.09);
    const chama = esc * (0.035 + rnd() * 0.01);
    ctx.save();
    ctx.globalCompositeOperation = 'lighter';
    const g = ctx.createRadialGradient(sx, sy - esc * 0.1, 0, sx, sy - esc * 0.1, esc * 0.55);
    g.addColorStop(0, 'rgba(255,190,110,0.55)');
    g.addColorStop(0.25, 'rgba(255,140,60,0.18)');
    g.addColorStop(1, 'rgba(255,120,40,0)');
    ctx.fillStyle = g;
    ctx.fillRect(sx - esc * 0.6, sy - esc * 0.65, esc * 1.2, esc * 1.2);
    ctx.fillStyle = 'rgba(255,236,180,0.95)';
    ctx.beginPath();
    ctx.ellipse(sx, sy - esc * 0.1, chama * 0.45, chama, 0, 0, Math.PI * 2);
    ctx.fill();
    ctx.restore();
  }
}

// Light spilling from the door, and dust in it.
function pintarLuzDaPorta(ctx, w, h, cam, rnd) {
  const [dxp, dyp] = projetar(cam, 0, -0.4, FUNDO);
  ctx.save();
  ctx.globalCompositeOperation = 'screen';
  const halo = ctx.createRadialGradient(dxp, dyp, 0, dxp, dyp, cam.f * 0.5);
  halo.addColorStop(0, 'rgba(200,210,235,0.45)');
  halo.addColorStop(0.3, 'rgba(160,150,170,0.16)');
  halo.addColorStop(1, 'rgba(120,100,100,0)');
  ctx.fillStyle = halo;
  ctx.fillRect(0, 0, w, h);
  for (let i = 0; i < 260; i++) {
    const a = rnd() * Math.PI * 2;
    const d = Math.pow(rnd(), 0.7) * cam.f * 0.35;
    ctx.fillStyle = `rgba(255,240,210,${0.08 + rnd() * 0.25})`;
    ctx.fillRect(dxp + Math.cos(a) * d * 1.3, dyp + Math.sin(a) * d, 1.4, 1.4);
  }
  ctx.restore();
}

// A soft bloom of the brightest parts.
function pintarFulgor(ctx, w, h) {
  const [tb, cb] = novaTela(w, h);
  cb.drawImage(ctx.canvas, 0, 0);
  porPixel(cb, 0, 0, w, h, (x, y, r, g, b) => {
    const l = (r + g + b) / 3;
    const k = limitar((l - 150) / 100);
    return [r * k, g * k, b * k];
  });
  const [tb2, cb2] = novaTela(w, h);
  cb2.filter = `blur(${Math.round(w / 90)}px)`;
  cb2.drawImage(tb, 0, 0);
  ctx.save();
  ctx.globalCompositeOperation = 'screen';
  ctx.globalAlpha = 0.8;
  ctx.drawImage(tb2, 0, 0);
  ctx.restore();
}

export async function pintarCorredor(ctx, w, h) {
  const cam = olho(w, h);
  const texturas = { grao: fbm(ruido2d(5), 4, 0.5), manchas: fbm(ruido2d(6), 4, 0.55) };
  const velas = velasDoSalao();
  pintarSalao(ctx, w, h, cam, velas, texturas);
  pintarFolhas(ctx, cam);
  pintarEstandartes(ctx, cam);
  // One seeded sequence for the flames and then the dust.
  const rnd = aleatorio(9);
  pintarArandelas(ctx, cam, velas, rnd);
  pintarLuzDaPorta(ctx, w, h, cam, rnd);
  pintarFulgor(ctx, w, h);
  acabamento(ctx, w, h, { grao: 7, vinheta: 0.45 });
}
