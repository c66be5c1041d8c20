// The program icon: a night-blue tile in a gold frame holding the engraved "O" of the logo, painted
// natively at each size so that the small ones stay legible. From 48 px up the gold is embossed like the
// logo's and a star sits in the letter's counter; below that the strokes are thicker and the gold is a
// plain ramp, since relief and star would only blur at that scale.
import { novaTela } from './comum.mjs';
import { sombrearOuro } from './ouro.mjs';

const FONTE = '../../node_modules/@fontsource/im-fell-english-sc/files/im-fell-english-sc-latin-400-normal.woff2';

// Night sky of the castle scenes, darkest at the bottom.
const NOITE = [
  [0, [28, 34, 76]],
  [0.55, [16, 21, 50]],
  [1, [8, 10, 27]],
];
// A flat gold for the small sizes, light at the top like the embossed one.
const OURO_PLANO = [
  [0, [255, 226, 150]],
  [0.5, [226, 182, 98]],
  [1, [170, 124, 52]],
];

let fonteCarregada;
function carregarFonte() {
  fonteCarregada ??= new FontFace('Fell SC', `url(${FONTE})`).load().then((face) => document.fonts.add(face));
  return fonteCarregada;
}

function retanguloRedondo(ctx, x, y, w, h, r) {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, r);
}

function estrela(ctx, x, y, r, fino) {
  ctx.beginPath();
  for (let i = 0; i < 8; i++) {
    const a = (i * Math.PI) / 4 - Math.PI / 2;
    const rr = i % 2 === 0 ? r : r * fino;
    ctx.lineTo(x + Math.cos(a) * rr, y + Math.sin(a) * rr);
  }
  ctx.closePath();
  ctx.fill();
}

// Measures of one size: margin around the tile, corner radius, frame width, letter height.
function medidas(s) {
  const pequeno = s < 48;
  return {
    pequeno,
    margem: pequeno ? 0 : s * 0.035,
    raio: s * (pequeno ? 0.2 : 0.19),
    // Whole pixels at the small sizes, so that the frame stays one crisp band apart from the letter.
    moldura: pequeno ? Math.max(1, Math.round(s * 0.07)) : s * 0.055,
    letra: s * (pequeno ? 0.88 : 0.9),
    // The glyph is drawn in a heavier stroke at small sizes so its thin parts keep a whole pixel.
    traco: pequeno ? s * 0.045 : 0,
  };
}

// The gold parts (frame and letter, plus the star when large) in white on transparency.
function formaOuro(s, m) {
  const [tela, c] = novaTela(s, s);
  c.fillStyle = '#fff';
  c.strokeStyle = '#fff';
  const x0 = m.margem;
  const lado = s - 2 * m.margem;
  // Frame: the tile's rim, a band of width `moldura`.
  retanguloRedondo(c, x0, x0, lado, lado, m.raio);
  const d = m.moldura;
  c.roundRect(x0 + d, x0 + d, lado - 2 * d, lado - 2 * d, Math.max(0, m.raio - d));
  c.fill('evenodd');
  // The letter, centred on its ink (the font's own metrics put the glyph off centre).
  c.font = `${m.letra}px "Fell SC"`;
  c.textAlign = 'center';
  c.textBaseline = 'alphabetic';
  const medida = c.measureText('O');
  const altoTinta = medida.actualBoundingBoxAscent + medida.actualBoundingBoxDescent;
  const base = s / 2 + altoTinta / 2 - medida.actualBoundingBoxDescent;
  const meioX = s / 2 + (medida.actualBoundingBoxLeft - medida.actualBoundingBoxRight) / 2;
  c.fillText('O', meioX, base);
  if (m.traco > 0) {
    c.lineWidth = m.traco;
    c.lineJoin = 'round';
    c.strokeText('O', meioX, base);
  }
  if (!m.pequeno) estrela(c, s / 2, s / 2, s * 0.14, 0.2);
  return tela;
}

// The shape grown by `raio` pixels, filled with one colour.
function contorno(forma, s, raio, cor) {
  const [t, c] = novaTela(s, s);
  for (let a = 0; a < 16; a++) {
    const ang = (a * Math.PI) / 8;
    c.drawImage(forma, Math.cos(ang) * raio, Math.sin(ang) * raio);
  }
  c.drawImage(forma, 0, 0);
  c.globalCompositeOperation = 'source-in';
  c.fillStyle = cor;
  c.fillRect(0, 0, s, s);
  return t;
}

function pintarFundo(ctx, s, m) {
  const x0 = m.margem;
  const lado = s - 2 * m.margem;
  const gradiente = ctx.createLinearGradient(0, x0, 0, x0 + lado);
  for (const [t, cor] of NOITE) gradiente.addColorStop(t, `rgb(${cor.join(',')})`);
  retanguloRedondo(ctx, x0, x0, lado, lado, m.raio);
  ctx.fillStyle = gradiente;
  ctx.fill();
  // A soft moonlit glow behind the letter.
  const brilho = ctx.createRadialGradient(s / 2, s * 0.42, 0, s / 2, s * 0.42, s * 0.5);
  brilho.addColorStop(0, 'rgba(92,104,170,0.35)');
  brilho.addColorStop(1, 'rgba(92,104,170,0)');
  ctx.fillStyle = brilho;
  ctx.fill();
}

function ouroEmRelevo(forma, s) {
  const c = forma.getContext('2d', { willReadFrequently: true });
  const mascara = c.getImageData(0, 0, s, s).data;
  const [alto, ca] = novaTela(s, s);
  ca.filter = `blur(${(s / 170).toFixed(2)}px)`;
  ca.drawImage(forma, 0, 0);
  const suave = ca.getImageData(0, 0, s, s).data;
  const altura = new Float32Array(s * s);
  for (let i = 0; i < s * s; i++) altura[i] = (suave[i * 4 + 3] / 255) * (s / 40);
  const [ouro, co] = novaTela(s, s);
  const img = co.createImageData(s, s);
  sombrearOuro(altura, s, s, (i) => mascara[i * 4 + 3] > 0, img.data, { relevo: 1.3, desgaste: 0.08, semente: 11 });
  for (let i = 0; i < s * s; i++) img.data[i * 4 + 3] = mascara[i * 4 + 3];
  co.putImageData(img, 0, 0);
  return ouro;
}

function ouroPlano(forma, s) {
  const [ouro, co] = novaTela(s, s);
  co.drawImage(forma, 0, 0);
  co.globalCompositeOperation = 'source-in';
  const gradiente = co.createLinearGradient(0, 0, 0, s);
  for (const [t, cor] of OURO_PLANO) gradiente.addColorStop(t, `rgb(${cor.join(',')})`);
  co.fillStyle = gradiente;
  co.fillRect(0, 0, s, s);
  return ouro;
}

export async function pintarIcone(ctx, w, h) {
  await carregarFonte();
  const s = Math.min(w, h);
  const m = medidas(s);
  pintarFundo(ctx, s, m);
  const forma = formaOuro(s, m);
  if (m.pequeno) {
    ctx.drawImage(ouroPlano(forma, s), 0, 0);
    return;
  }
  // A dark edge under the gold separates it from the blue, as on the logo.
  ctx.save();
  ctx.globalAlpha = 0.8;
  ctx.drawImage(contorno(forma, s, s / 110, '#05070f'), 0, 0);
  ctx.restore();
  // Nothing may leave the tile: the outline is clipped to it before the gold goes on top.
  ctx.globalCompositeOperation = 'destination-in';
  ctx.fillStyle = '#000';
  retanguloRedondo(ctx, m.margem, m.margem, s - 2 * m.margem, s - 2 * m.margem, m.raio);
  ctx.fill();
  ctx.globalCompositeOperation = 'source-over';
  ctx.drawImage(ouroEmRelevo(forma, s), 0, 0);
}
