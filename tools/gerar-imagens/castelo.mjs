// A lit castle on a cliff over a lake at dusk, in two framings: `castelo` (the castle on the right of a
// wide view, text room on the left) and `castelo-lago` (the same castle farther off, more lake).
import { aleatorio, ruido2d, fbm, celulas, limitar, misturar, degrau } from './ruido.mjs';
import { novaTela, rampa, rgba, porPixel, acabamento } from './comum.mjs';

const CEU = [
  [0, [9, 12, 32]],
  [0.28, [20, 25, 58]],
  [0.5, [48, 42, 86]],
  [0.68, [104, 64, 102]],
  [0.82, [178, 96, 100]],
  [0.93, [226, 138, 96]],
  [1, [246, 176, 112]],
];

// ---- sky, stars, moon

function pintarCeu(ctx, w, hH, cena) {
  const { sol, s } = cena;
  const nuvem = fbm(ruido2d(11), 6, 0.52);
  const nuvemFina = fbm(ruido2d(12), 4, 0.5);
  porPixel(ctx, 0, 0, w, Math.ceil(hH) + 2, (x, y) => {
    const t = limitar(y / hH);
    const c = rampa(CEU, t);
    const dx = (x - sol.x) / (w * 0.42);
    const dy = (y - sol.y) / (hH * 0.38);
    const brilho = Math.exp(-(dx * dx + dy * dy));
    const k = brilho * 0.55 * Math.pow(t, 1.6);
    let r = c[0] + 255 * k;
    let g = c[1] + 160 * k;
    let b = c[2] + 90 * k;
    // Long clouds in a band above the horizon, lit from below by the afterglow.
    const faixa = degrau(0.3, 0.5, t) * (1 - degrau(0.88, 0.98, t));
    if (faixa > 0) {
      const n = nuvem(x / (560 * s), y / (62 * s)) + 0.35 * nuvemFina(x / (140 * s), y / (22 * s));
      const dens = degrau(-0.04, 0.36, n + 0.08) * faixa;
      if (dens > 0) {
        const luz = limitar(brilho * 1.3 + 0.3 * t * t);
        const embaixo = degrau(-0.1, 0.35, nuvem(x / (560 * s), (y - 7 * s) / (62 * s)) - n + 0.2);
        const claro = [misturar(62, 255, luz), misturar(44, 168, luz), misturar(80, 128, luz)];
        const escuro = [34, 28, 56];
        const cc = [misturar(escuro[0], claro[0], 0.35 + 0.65 * embaixo), misturar(escuro[1], claro[1], 0.35 + 0.65 * embaixo), misturar(escuro[2], claro[2], 0.35 + 0.65 * embaixo)];
        const a = dens * 0.8;
        r = misturar(r, cc[0], a);
        g = misturar(g, cc[1], a);
        b = misturar(b, cc[2], a);
      }
    }
    return [r, g, b];
  });
}

function pintarEstrelas(ctx, w, hH, cena) {
  const rnd = aleatorio(21);
  const n = Math.round((w * hH) / 1500);
  for (let i = 0; i < n; i++) {
    const x = rnd() * w;
    const y = Math.pow(rnd(), 1.4) * hH * 0.62;
    const fade = 1 - degrau(0.15, 0.62, y / hH);
    const b = Math.pow(rnd(), 5) * fade;
    if (b < 0.03) continue;
    const raio = (0.5 + b * 1.1) * cena.s;
    ctx.fillStyle = rgba([255, 246, 228], limitar(0.25 + b));
    ctx.beginPath();
    ctx.arc(x, y, raio, 0, Math.PI * 2);
    ctx.fill();
    if (b > 0.45) {
      const g = ctx.createRadialGradient(x, y, 0, x, y, raio * 6);
      g.addColorStop(0, rgba([255, 240, 210], 0.35 * b));
      g.addColorStop(1, rgba([255, 240, 210], 0));
      ctx.fillStyle = g;
      ctx.fillRect(x - raio * 6, y - raio * 6, raio * 12, raio * 12);
    }
  }
}

function pintarLua(ctx, cena) {
  const { lua, s } = cena;
  if (!lua) return;
  const r = lua.r * s;
  const halo = ctx.createRadialGradient(lua.x, lua.y, r * 0.8, lua.x, lua.y, r * 9);
  halo.addColorStop(0, 'rgba(255,236,200,0.22)');
  halo.addColorStop(0.3, 'rgba(220,200,200,0.07)');
  halo.addColorStop(1, 'rgba(200,180,200,0)');
  ctx.fillStyle = halo;
  ctx.fillRect(lua.x - r * 9, lua.y - r * 9, r * 18, r * 18);
  const [t, c] = novaTela(Math.ceil(r * 3), Math.ceil(r * 3));
  const m = r * 1.5;
  const disco = c.createRadialGradient(m - r * 0.3, m - r * 0.3, r * 0.1, m, m, r);
  disco.addColorStop(0, '#fff8e6');
  disco.addColorStop(1, '#e9d7b4');
  c.fillStyle = disco;
  c.beginPath();
  c.arc(m, m, r, 0, Math.PI * 2);
  c.fill();
  c.globalCompositeOperation = 'destination-out';
  c.filter = `blur(${Math.max(1, r * 0.06)}px)`;
  c.beginPath();
  c.arc(m + r * 0.42, m - r * 0.22, r * 0.92, 0, Math.PI * 2);
  c.fill();
  ctx.drawImage(t, lua.x - m, lua.y - m);
}

// ---- distant ridges, cliff, trees

function cordilheira(ctx, w, hH, { semente, base, amp, escala, cores, s, neblina = [180, 120, 128] }) {
  const n = fbm(ruido2d(semente), 6, 0.52);
  const textura = fbm(ruido2d(semente + 100), 5, 0.5);
  const alto = Math.ceil((base + amp) * s) + 4;
  const y0 = Math.floor(hH) - alto;
  const topo = new Float32Array(w);
  for (let x = 0; x < w; x++) {
    const v = n(x / (escala * s), 0.5) * 0.5 + 0.5;
    // Ridged detail on the crests.
    const crista = 1 - Math.abs(n(x / (escala * 0.22 * s), 4.5));
    topo[x] = hH - (base + amp * (v * 0.85 + crista * 0.15)) * s;
  }
  const [t, c] = novaTela(w, alto + 4);
  porPixel(c, 0, 0, w, alto + 4, (x, yy) => {
    const y = y0 + yy;
    if (y < topo[x]) return null;
    const prof = limitar((y - topo[x]) / (amp * s * 0.8));
    const altura = limitar((hH - y) / ((base + amp) * s));
    const rocha = textura(x / (22 * s), y / (14 * s)) * 0.5 + 0.5;
    const k = limitar(0.25 + 0.75 * prof) * (1 - altura * 0.3);
    let cor = [misturar(cores[0][0], cores[1][0], k), misturar(cores[0][1], cores[1][1], k), misturar(cores[0][2], cores[1][2], k)];
    const sombra = 0.82 + 0.3 * rocha;
    cor = cor.map((v) => v * sombra);
    // Mist gathering at the foot.
    const nevoa = degrau(0.55, 1, 1 - altura) * 0.55;
    return [misturar(cor[0], neblina[0], nevoa), misturar(cor[1], neblina[1], nevoa), misturar(cor[2], neblina[2], nevoa), 255];
  });
  ctx.drawImage(t, 0, y0);
}

function pinheiro(ctx, x, y, altura, cor) {
  const larg = altura * 0.32;
  ctx.fillStyle = cor;
  ctx.beginPath();
  ctx.moveTo(x, y - altura);
  const camadas = 5;
  for (let i = 1; i <= camadas; i++) {
    const f = i / camadas;
    ctx.lineTo(x + larg * f * 0.55, y - altura + altura * f * 0.92);
    ctx.lineTo(x + larg * f * 0.3, y - altura + altura * f * 0.92 - altura * 0.03);
  }
  ctx.lineTo(x + larg * 0.08, y);
  ctx.lineTo(x - larg * 0.08, y);
  for (let i = camadas; i >= 1; i--) {
    const f = i / camadas;
    ctx.lineTo(x - larg * f * 0.3, y - altura + altura * f * 0.92 - altura * 0.03);
    ctx.lineTo(x - larg * f * 0.55, y - altura + altura * f * 0.92);
  }
  ctx.closePath();
  ctx.fill();
}

// The cliff: a steep face rising from the water at `x0` to a plateau at `yTopo`, out to the right edge.
function perfilPenhasco(cena, w, hH) {
  const { penhasco, s } = cena;
  const n = fbm(ruido2d(31), 5, 0.55);
  const pontos = [];
  const { x0, x1, yTopo, x2 } = penhasco;
  for (let x = x0; x <= w + 4; x += 2) {
    let y;
    if (x < x1) {
      const t = (x - x0) / (x1 - x0);
      // A steep face with two ledges.
      // A steep, stepped face.
      const curva = Math.pow(t, 0.6) * 0.8 + degrau(0.4, 0.55, t) * 0.2;
      y = misturar(hH, yTopo, curva);
    } else if (x < x2) {
      y = yTopo + Math.sin((x - x1) / (x2 - x1) * Math.PI * 2.3) * 8 * s;
    } else {
      const t = Math.min(1, (x - x2) / (w - x2 + 1));
      y = yTopo + (penhasco.direita ?? 0) * t * s;
    }
    y += n(x / (90 * s), 3.3) * 18 * s + n(x / (22 * s), 7.1) * 7 * s + Math.abs(n(x / (8 * s), 9.3)) * 4 * s;
    pontos.push([x, y]);
  }
  return pontos;
}

function pintarPenhasco(ctx, w, hH, cena, pontos) {
  const { s } = cena;
  const alto = Math.ceil(hH) + 4;
  const [t, c] = novaTela(w, alto);
  c.beginPath();
  c.moveTo(pontos[0][0], hH + 4);
  for (const [x, y] of pontos) c.lineTo(x, y);
  c.lineTo(w + 4, hH + 4);
  c.closePath();
  c.fillStyle = '#fff';
  c.fill();
  // Height of the rim above every column, between the profile's points.
  const topo = new Float64Array(w + 8).fill(hH);
  for (let i = 1; i < pontos.length; i++) {
    const [xa, ya] = pontos[i - 1];
    const [xb, yb] = pontos[i];
    for (let x = Math.ceil(xa); x <= Math.floor(xb) && x < topo.length; x++) {
      if (x >= 0) topo[x] = misturar(ya, yb, (x - xa) / (xb - xa || 1));
    }
  }
  // Rock as tall slabs (cellular noise, each slab tilted its own way) split by dark cracks, with fine
  // grain; lit from the upper left by the moon and grazed along the rim by the afterglow.
  const lajes = celulas(41);
  const lajesFinas = celulas(44);
  const grao = fbm(ruido2d(42), 5, 0.55);
  const torcer = fbm(ruido2d(45), 3, 0.5);
  const { x0, x1 } = cena.penhasco;
  porPixel(c, 0, 0, w, alto, (x, y, r, g, b, a) => {
    if (a === 0) return null;
    const tx = x + torcer(x / (80 * s), y / (80 * s)) * 30 * s;
    const [f1, f2, id] = lajes(tx / (46 * s), y / (110 * s));
    const [g1, g2, id2] = lajesFinas(tx / (14 * s), y / (26 * s));
    const inclinacao = (id - 0.5) * 0.9 + (id2 - 0.5) * 0.35;
    const fenda = 1 - degrau(0, 0.07, f2 - f1);
    const fendaFina = 1 - degrau(0, 0.05, g2 - g1);
    const n = grao(x / (5 * s), y / (5 * s));
    const lua = limitar(0.45 + inclinacao + n * 0.25);
    const prof = y - topo[x];
    const face = 1 - degrau(x0, x1 + 60 * s, x);
    const borda = Math.exp(-prof / (4 * s)) * 0.8 + Math.exp(-prof / (26 * s)) * 0.25;
    let luz = (0.05 + 0.24 * lua) * (1 - 0.6 * fenda) * (1 - 0.35 * fendaFina);
    luz *= 1 - degrau(hH - 80 * s, hH, y) * 0.5;
    luz += borda * 0.22 + face * 0.05 * lua;
    const quente = limitar(borda * 1.3 + face * 0.4);
    return [
      misturar(7, 92, luz) + 90 * quente * luz,
      misturar(8, 86, luz) + 30 * quente * luz,
      misturar(16, 110, luz) + 4 * quente * luz,
      a,
    ];
  });
  cena.rocha = t;
  ctx.drawImage(t, 0, 0);
}

// ---- the castle

function cilindro(ctx, x, larg, y0, y1, camada) {
  const g = ctx.createLinearGradient(x, 0, x + larg, 0);
  const [aro, escuro, meio] = camada;
  g.addColorStop(0, rgba(aro));
  g.addColorStop(0.07, rgba(escuro));
  g.addColorStop(0.38, rgba(meio));
  g.addColorStop(0.9, rgba(escuro));
  g.addColorStop(1, rgba(aro, 0.9));
  return g;
}

const CAMADAS = {
  fundo: [[104, 72, 98], [30, 27, 52], [44, 38, 68]],
  frente: [[92, 62, 74], [13, 13, 24], [30, 27, 44]],
};

function janela(ctx, x, y, larg, alt, acesa, janelas, rnd) {
  ctx.beginPath();
  ctx.moveTo(x, y + alt);
  ctx.lineTo(x, y + larg / 2);
  ctx.arc(x + larg / 2, y + larg / 2, larg / 2, Math.PI, 0);
  ctx.lineTo(x + larg, y + alt);
  ctx.closePath();
  if (acesa) {
    const quente = rnd() < 0.75;
    const g = ctx.createLinearGradient(0, y, 0, y + alt);
    g.addColorStop(0, quente ? '#ffe6a3' : '#ffd48a');
    g.addColorStop(1, quente ? '#ff9c3a' : '#e9822c');
    ctx.fillStyle = g;
    janelas.push({ x: x + larg / 2, y: y + alt / 2, larg, alt, forca: 0.6 + rnd() * 0.4 });
  } else {
    ctx.fillStyle = 'rgba(5,5,12,0.9)';
  }
  ctx.fill();
}

function ameias(ctx, x, larg, y, passo, altura, fill) {
  ctx.fillStyle = fill;
  const n = Math.max(2, Math.round(larg / passo));
  const p = larg / n;
  for (let i = 0; i < n; i += 1) {
    if (i % 2 === 0) ctx.fillRect(x + i * p, y - altura, p * 1.02, altura + 1);
  }
}

// One tower: body, corbelled top with battlements or a cone roof, windows.
function torre(ctx, m, t, camada, janelas, rnd) {
  const W = m.W;
  const x = m.x0 + (t.u - t.larg / 2) * W;
  const larg = t.larg * W;
  const yBase = m.y0 - (t.base ?? 0) * W;
  const yTopo = m.y0 - t.alt * W;
  ctx.fillStyle = cilindro(ctx, x, larg, yTopo, yBase, camada);
  ctx.fillRect(x, yTopo, larg, yBase - yTopo);
  // Corbel band.
  const aba = larg * 0.09;
  const faixa = larg * 0.16;
  ctx.fillStyle = cilindro(ctx, x - aba, larg + aba * 2, 0, 0, camada);
  ctx.fillRect(x - aba, yTopo - faixa, larg + aba * 2, faixa);
  if (t.cone) {
    const h = t.cone * W;
    const y = yTopo - faixa;
    const xa = x - aba * 1.6;
    const xb = x + larg + aba * 1.6;
    const meio = (xa + xb) / 2;
    ctx.beginPath();
    ctx.moveTo(xa, y);
    ctx.quadraticCurveTo(meio - (xb - xa) * 0.18, y - h * 0.45, meio, y - h);
    ctx.quadraticCurveTo(meio + (xb - xa) * 0.18, y - h * 0.45, xb, y);
    ctx.closePath();
    ctx.fillStyle = cilindro(ctx, xa, xb - xa, 0, 0, camada);
    ctx.fill();
    // Finial.
    ctx.strokeStyle = rgba(camada[1]);
    ctx.lineWidth = Math.max(1, W * 0.003);
    ctx.beginPath();
    ctx.moveTo(meio, y - h);
    ctx.lineTo(meio, y - h - W * 0.035);
    ctx.stroke();
    if (t.bandeira) {
      ctx.fillStyle = rgba(camada[1]);
      ctx.beginPath();
      ctx.moveTo(meio, y - h - W * 0.035);
      ctx.quadraticCurveTo(meio + W * 0.015, y - h - W * 0.03, meio + W * 0.03, y - h - W * 0.033);
      ctx.lineTo(meio + W * 0.026, y - h - W * 0.024);
      ctx.quadraticCurveTo(meio + W * 0.013, y - h - W * 0.022, meio, y - h - W * 0.02);
      ctx.fill();
    }
  } else {
    ameias(ctx, x - aba, larg + aba * 2, yTopo - faixa, larg * 0.16, faixa * 0.9, cilindro(ctx, x - aba, larg + aba * 2, 0, 0, camada));
  }
  // Windows in loose rows.
  const jl = Math.max(1.6, larg * 0.12);
  const ja = jl * 2.2;
  const linhas = Math.floor((yBase - yTopo - ja * 1.5) / (ja * 2.1));
  for (let i = 0; i < linhas; i++) {
    const y = yTopo + ja * 0.9 + i * ja * 2.1;
    const colunas = larg > jl * 6 ? 2 : 1;
    for (let k = 0; k < colunas; k++) {
      if (rnd() < 0.25) continue;
      const xx = colunas === 1 ? x + larg * 0.42 - jl / 2 : x + larg * (0.28 + 0.38 * k) - jl / 2;
      janela(ctx, xx, y, jl, ja, rnd() < (t.luz ?? 0.55), janelas, rnd);
    }
  }
}

function salao(ctx, m, h, camada, janelas, rnd) {
  const W = m.W;
  const xa = m.x0 + h.de * W;
  const xb = m.x0 + h.ate * W;
  const yTopo = m.y0 - h.alt * W;
  const yBase = m.y0;
  const g = ctx.createLinearGradient(0, yTopo, 0, yBase);
  g.addColorStop(0, rgba(camada[2]));
  g.addColorStop(1, rgba(camada[1]));
  ctx.fillStyle = g;
  ctx.fillRect(xa, yTopo, xb - xa, yBase - yTopo);
  // Steep roof seen from the long side.
  const telhado = h.telhado * W;
  ctx.beginPath();
  ctx.moveTo(xa - W * 0.006, yTopo);
  ctx.lineTo(xa + telhado * 0.5, yTopo - telhado);
  ctx.lineTo(xb - telhado * 0.5, yTopo - telhado);
  ctx.lineTo(xb + W * 0.006, yTopo);
  ctx.closePath();
  const gt = ctx.createLinearGradient(0, yTopo - telhado, 0, yTopo);
  gt.addColorStop(0, rgba(camada[2]));
  gt.addColorStop(1, rgba(camada[1]));
  ctx.fillStyle = gt;
  ctx.fill();
  // Dormers / small pinnacles on the ridge.
  for (let u = xa + telhado; u < xb - telhado; u += W * 0.06) {
    ctx.fillStyle = rgba(camada[1]);
    ctx.beginPath();
    ctx.moveTo(u - W * 0.006, yTopo - telhado + 1);
    ctx.lineTo(u, yTopo - telhado - W * 0.025);
    ctx.lineTo(u + W * 0.006, yTopo - telhado + 1);
    ctx.fill();
  }
  // Tall lancet windows between buttresses.
  const n = h.janelas;
  const passo = (xb - xa) / n;
  const jl = passo * 0.2;
  const ja = (yBase - yTopo) * 0.42;
  for (let i = 0; i < n; i++) {
    const x = xa + passo * (i + 0.5) - jl / 2;
    janela(ctx, x, yTopo + (yBase - yTopo) * 0.18, jl, ja, rnd() < (h.luz ?? 0.85), janelas, rnd);
    ctx.fillStyle = rgba(camada[1]);
    ctx.fillRect(xa + passo * i - W * 0.003, yTopo, W * 0.006, yBase - yTopo);
  }
}

function muralha(ctx, m, mu, camada) {
  const W = m.W;
  const xa = m.x0 + mu.de * W;
  const xb = m.x0 + mu.ate * W;
  const yTopo = m.y0 - mu.alt * W;
  const g = ctx.createLinearGradient(0, yTopo, 0, m.y0 + W * 0.04);
  g.addColorStop(0, rgba(camada[2]));
  g.addColorStop(1, rgba(camada[1]));
  ctx.fillStyle = g;
  ctx.fillRect(xa, yTopo, xb - xa, m.y0 - yTopo + W * 0.05);
  ameias(ctx, xa, xb - xa, yTopo, W * 0.014, W * 0.014, rgba(camada[2]));
}

// The castle's plan in its own units: u across its width (0..1), heights in widths.
const PLANTA = {
  fundo: {
    torres: [
      { u: 0.1, larg: 0.045, alt: 0.36, cone: 0.11, luz: 0.4 },
      { u: 0.27, larg: 0.04, alt: 0.5, cone: 0.13, luz: 0.5 },
      { u: 0.63, larg: 0.05, alt: 0.47, cone: 0.12, luz: 0.4 },
      { u: 0.92, larg: 0.045, alt: 0.33, cone: 0.1, luz: 0.4 },
    ],
    saloes: [{ de: 0.3, ate: 0.62, alt: 0.27, telhado: 0.07, janelas: 7, luz: 0.6 }],
  },
  frente: {
    muralhas: [{ de: -0.02, ate: 1.02, alt: 0.1 }],
    saloes: [{ de: 0.1, ate: 0.42, alt: 0.2, telhado: 0.08, janelas: 6, luz: 0.9 }],
    torres: [
      { u: 0.04, larg: 0.075, alt: 0.27, luz: 0.6 },
      { u: 0.46, larg: 0.075, alt: 0.38, cone: 0.12, luz: 0.6 },
      { u: 0.52, larg: 0.035, alt: 0.3, base: 0.25, cone: 0.06, luz: 0.5 },
      { u: 0.74, larg: 0.085, alt: 0.62, cone: 0.18, luz: 0.55, bandeira: true },
      { u: 0.86, larg: 0.06, alt: 0.3, cone: 0.09, luz: 0.6 },
      { u: 0.6, larg: 0.05, alt: 0.2, luz: 0.7 },
    ],
  },
};

function pintarCasteloEm(ctx, w, hH, m) {
  const rnd = aleatorio(51);
  const janelas = [];
  const [tf, cf] = novaTela(w, Math.ceil(hH));
  for (const h of PLANTA.fundo.saloes) salao(cf, m, h, CAMADAS.fundo, janelas, rnd);
  for (const t of PLANTA.fundo.torres) torre(cf, m, t, CAMADAS.fundo, janelas, rnd);
  // Haze over the back towers.
  cf.globalCompositeOperation = 'source-atop';
  cf.fillStyle = 'rgba(84,64,104,0.22)';
  cf.fillRect(0, 0, w, hH);
  ctx.drawImage(tf, 0, 0);
  const [tt, ct] = novaTela(w, Math.ceil(hH));
  for (const mu of PLANTA.frente.muralhas) muralha(ct, m, mu, CAMADAS.frente);
  for (const h of PLANTA.frente.saloes) salao(ct, m, h, CAMADAS.frente, janelas, rnd);
  for (const t of PLANTA.frente.torres) torre(ct, m, t, CAMADAS.frente, janelas, rnd);
  // Stone grain.
  const grao = fbm(ruido2d(61), 4, 0.5);
  const y0 = Math.max(0, Math.floor(m.y0 - m.W * 0.9));
  porPixel(ct, 0, y0, w, Math.ceil(hH) - y0, (x, y, r, g, b, a) => {
    if (a === 0) return null;
    const n = 0.85 + 0.3 * grao(x / (4 * m.W / 600), y / (4 * m.W / 600));
    return [r * n, g * n, b * n, a];
  });
  ctx.drawImage(tt, 0, 0);
  // Glow of the lit windows.
  ctx.save();
  ctx.globalCompositeOperation = 'lighter';
  for (const j of janelas) {
    const raio = j.larg * 2.2 + j.alt * 0.6;
    const g = ctx.createRadialGradient(j.x, j.y, 0, j.x, j.y, raio);
    g.addColorStop(0, `rgba(255,160,60,${0.16 * j.forca})`);
    g.addColorStop(1, 'rgba(255,140,40,0)');
    ctx.fillStyle = g;
    ctx.fillRect(j.x - raio, j.y - raio, raio * 2, raio * 2);
  }
  ctx.restore();
  return janelas;
}

// ---- water

function pintarAgua(ctx, w, h, hH, cena, janelas) {
  const { s, sol } = cena;
  const topo = Math.floor(hH);
  const fonte = ctx.getImageData(0, 0, w, topo).data;
  const onda = ruido2d(71);
  const ondaY = ruido2d(72);
  // A mirror of everything above the water line, displaced by smooth ripples that grow with distance.
  porPixel(ctx, 0, topo, w, h - topo, (x, y) => {
    const d = y - topo;
    const amp = (1 + d * 0.06) * s;
    const escalaY = 2 * s + d * 0.045;
    const dx = onda(x / (90 * s), d / escalaY) * amp;
    const dy = ondaY(x / (140 * s), d / escalaY) * amp * 0.5;
    const sx = Math.min(w - 1, Math.max(0, Math.round(x + dx)));
    const sy = Math.min(topo - 1, Math.max(0, topo - 1 - Math.round(d * 1.02 + dy)));
    const i = (sy * w + sx) * 4;
    return [fonte[i], fonte[i + 1], fonte[i + 2]];
  });
  // Darker, bluer water deeper down.
  ctx.save();
  ctx.globalCompositeOperation = 'multiply';
  const g = ctx.createLinearGradient(0, topo, 0, h);
  g.addColorStop(0, 'rgb(190,176,196)');
  g.addColorStop(0.35, 'rgb(110,110,150)');
  g.addColorStop(1, 'rgb(40,46,78)');
  ctx.fillStyle = g;
  ctx.fillRect(0, topo, w, h - topo);
  ctx.restore();
  // Glints of the afterglow and of the windows.
  const rnd = aleatorio(81);
  ctx.save();
  ctx.globalCompositeOperation = 'lighter';
  for (let i = 0; i < 900; i++) {
    const y = topo + Math.pow(rnd(), 1.3) * (h - topo);
    const perto = (y - topo) / (h - topo);
    const x = sol.x + (rnd() - 0.5) * w * (0.25 + perto * 0.5);
    const dist = Math.abs(x - sol.x) / (w * 0.3);
    const a = 0.12 * Math.exp(-dist * dist * 2) * (1 - perto * 0.7);
    const len = (6 + rnd() * 30) * s * (0.5 + perto);
    ctx.fillStyle = `rgba(255,170,110,${a})`;
    ctx.fillRect(x - len / 2, y, len, Math.max(1, s * (0.6 + perto)));
  }
  for (const j of janelas) {
    const yr = 2 * hH - j.y;
    if (yr >= h) continue;
    for (let k = 0; k < 9; k++) {
      const yy = yr + (rnd() - 0.5) * j.alt * 5;
      const len = j.larg * (1 + rnd() * 2.5);
      ctx.fillStyle = `rgba(255,160,70,${0.22 * j.forca * rnd()})`;
      ctx.fillRect(j.x - len / 2 + (rnd() - 0.5) * j.larg, yy, len, Math.max(1, s));
    }
  }
  ctx.restore();
}

function pintarNevoa(ctx, w, hH, cena) {
  const { s } = cena;
  const alto = Math.round(70 * s);
  const [t, c] = novaTela(w, alto * 2);
  const n = fbm(ruido2d(91), 5, 0.55);
  porPixel(c, 0, 0, w, alto * 2, (x, y) => {
    const d = Math.abs(y - alto) / alto;
    const perfil = Math.exp(-d * d * 5);
    const v = limitar(n(x / (260 * s), y / (30 * s)) * 0.9 + 0.45);
    return [214, 160, 160, 255 * perfil * v * 0.42];
  });
  ctx.save();
  ctx.globalCompositeOperation = 'screen';
  ctx.drawImage(t, 0, hH - alto);
  ctx.restore();
}

function pintarPrimeiroPlano(ctx, w, h, cena) {
  const { s } = cena;
  const n = fbm(ruido2d(101), 5, 0.5);
  const rnd = aleatorio(102);
  // A dark shore with pines in the lower left corner.
  const ate = cena.margem * w;
  ctx.beginPath();
  ctx.moveTo(0, h);
  ctx.lineTo(0, h - 150 * s);
  for (let x = 0; x <= ate; x += 3) {
    const t = x / ate;
    const y = h - (150 - 150 * t * t) * s + n(x / (60 * s), 1.7) * 14 * s;
    ctx.lineTo(x, y);
  }
  ctx.lineTo(ate, h);
  ctx.closePath();
  ctx.fillStyle = '#07080e';
  ctx.fill();
  for (let i = 0; i < 26; i++) {
    const x = rnd() * ate * 0.7;
    const t = x / ate;
    const y = h - (150 - 150 * t * t) * s + 6 * s;
    pinheiro(ctx, x, y, (70 + rnd() * 160) * s * (1 - t * 0.6), '#06070c');
  }
}

// ---- the two framings

async function pintarCena(ctx, w, h, cena) {
  const hH = cena.horizonte * h;
  ctx.fillStyle = '#0a0b16';
  ctx.fillRect(0, 0, w, h);
  pintarCeu(ctx, w, hH, cena);
  pintarEstrelas(ctx, w, hH, cena);
  pintarLua(ctx, cena);
  const s = cena.s;
  cordilheira(ctx, w, hH, { semente: 3, base: 30, amp: 130, escala: 420, cores: [[120, 80, 112], [176, 110, 114]], s, neblina: [206, 134, 122] });
  cordilheira(ctx, w, hH, { semente: 4, base: 8, amp: 80, escala: 240, cores: [[52, 40, 72], [92, 62, 88]], s, neblina: [170, 110, 118] });
  const pontos = perfilPenhasco(cena, w, hH);
  pintarPenhasco(ctx, w, hH, cena, pontos);
  // Pines along the cliff's shoulder, under the castle.
  const rnd = aleatorio(111);
  for (const [x, y] of pontos) {
    if (x > cena.penhasco.x1 - 40 * s && x < cena.castelo.x0 + 30 * s && rnd() < 0.22) pinheiro(ctx, x, y + 6 * s, (18 + rnd() * 26) * s, '#0b0c16');
  }
  const janelas = pintarCasteloEm(ctx, w, hH, cena.castelo);
  // Boulders of the cliff's rim in front of the castle's base.
  {
    const m = cena.castelo;
    const n = fbm(ruido2d(121), 4, 0.6);
    ctx.save();
    ctx.beginPath();
    ctx.moveTo(m.x0 - m.W * 0.05, hH);
    for (let x = m.x0 - m.W * 0.05; x <= m.x0 + m.W * 1.06; x += 2) {
      ctx.lineTo(x, m.y0 + (n(x / (14 * s), 0.3) * 7 - 2) * s);
    }
    ctx.lineTo(m.x0 + m.W * 1.06, hH);
    ctx.closePath();
    ctx.clip();
    ctx.drawImage(cena.rocha, 0, 0);
    ctx.restore();
  }
  pintarAgua(ctx, w, h, hH, cena, janelas);
  pintarNevoa(ctx, w, hH, cena);
  if (cena.margem) pintarPrimeiroPlano(ctx, w, h, cena);
  acabamento(ctx, w, h, { grao: 7, vinheta: 0.3 });
}

export async function pintarCastelo(ctx, w, h) {
  const s = w / 1800;
  await pintarCena(ctx, w, h, {
    s,
    horizonte: 0.71,
    sol: { x: w * 0.7, y: h * 0.72 },
    lua: { x: w * 0.5, y: h * 0.14, r: 28 },
    penhasco: { x0: w * 0.52, x1: w * 0.595, x2: w * 0.96, yTopo: h * 0.5, direita: 30 },
    castelo: { x0: w * 0.6, y0: h * 0.505, W: w * 0.33 },
    margem: 0.3,
  });
}

export async function pintarCasteloLago(ctx, w, h) {
  const s = w / 1800;
  await pintarCena(ctx, w, h, {
    s,
    horizonte: 0.62,
    sol: { x: w * 0.58, y: h * 0.63 },
    lua: { x: w * 0.2, y: h * 0.16, r: 26 },
    penhasco: { x0: w * 0.5, x1: w * 0.6, x2: w * 0.93, yTopo: h * 0.47, direita: 20 },
    castelo: { x0: w * 0.6, y0: h * 0.475, W: w * 0.3 },
    margem: 0,
  });
}
