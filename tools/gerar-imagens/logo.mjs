// The community's logo: "ORVEL" in an engraved face, a star and flourishes above, "RP" between ruled
// lines below; embossed gold with a dark outline and a soft shadow, on transparency.
import { novaTela } from './comum.mjs';
import { sombrearOuro } from './ouro.mjs';

const FONTE = '../../node_modules/@fontsource/im-fell-english-sc/files/im-fell-english-sc-latin-400-normal.woff2';

function estrela(ctx, x, y, r, fino = 0.22) {
  ctx.beginPath();
  for (let i = 0; i < 8; i++) {
    const a = (i * Math.PI) / 4 - Math.PI / 2;
    const rr = i % 2 === 0 ? r : r * fino;
    ctx.lineTo(x + Math.cos(a) * rr, y + Math.sin(a) * rr);
  }
  ctx.closePath();
  ctx.fill();
}

function losango(ctx, x, y, rx, ry) {
  ctx.beginPath();
  ctx.moveTo(x - rx, y);
  ctx.lineTo(x, y - ry);
  ctx.lineTo(x + rx, y);
  ctx.lineTo(x, y + ry);
  ctx.closePath();
  ctx.fill();
}

// A tapered rule from x0 to x1 (thick at x0), as a filled sliver.
function regua(ctx, x0, x1, y, espessura) {
  ctx.beginPath();
  ctx.moveTo(x0, y - espessura / 2);
  ctx.quadraticCurveTo((x0 + x1) / 2, y - espessura * 0.2, x1, y);
  ctx.quadraticCurveTo((x0 + x1) / 2, y + espessura * 0.2, x0, y + espessura / 2);
  ctx.closePath();
  ctx.fill();
}

function desenharForma(ctx, w) {
  const meio = w / 2;
  ctx.fillStyle = '#fff';
  // Wordmark.
  ctx.font = '196px "Fell SC"';
  ctx.letterSpacing = '10px';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';
  ctx.fillText('ORVEL', meio + 5, 206);
  // Star and flourishes above.
  estrela(ctx, meio, 34, 20);
  regua(ctx, meio - 30, meio - 170, 34, 6);
  regua(ctx, meio + 30, meio + 170, 34, 6);
  losango(ctx, meio - 178, 34, 6, 4);
  losango(ctx, meio + 178, 34, 6, 4);
  // "RP" between ruled lines below.
  ctx.font = '58px "Fell SC"';
  ctx.letterSpacing = '18px';
  ctx.fillText('RP', meio + 9, 272);
  regua(ctx, meio - 62, meio - 300, 253, 7);
  regua(ctx, meio + 62, meio + 300, 253, 7);
  losango(ctx, meio - 50, 253, 7, 7);
  losango(ctx, meio + 50, 253, 7, 7);
  losango(ctx, meio - 312, 253, 8, 5);
  losango(ctx, meio + 312, 253, 8, 5);
}

export async function pintarLogo(ctx, w, h) {
  const face = new FontFace('Fell SC', `url(${FONTE})`);
  await face.load();
  document.fonts.add(face);

  const [forma, cf] = novaTela(w, h);
  desenharForma(cf, w);

  // Height: the blurred shape, so every stroke gets a rounded, embossed edge.
  const [alto, ca] = novaTela(w, h);
  ca.filter = 'blur(3px)';
  ca.drawImage(forma, 0, 0);
  const mascara = cf.getImageData(0, 0, w, h).data;
  const suave = ca.getImageData(0, 0, w, h).data;
  const altura = new Float32Array(w * h);
  for (let i = 0; i < w * h; i++) altura[i] = (suave[i * 4 + 3] / 255) * 7;
  const [ouro, co] = novaTela(w, h);
  const img = co.createImageData(w, h);
  sombrearOuro(altura, w, h, (i) => mascara[i * 4 + 3] > 0, img.data, { relevo: 1.4, desgaste: 0.1, semente: 9 });
  for (let i = 0; i < w * h; i++) img.data[i * 4 + 3] = mascara[i * 4 + 3];
  co.putImageData(img, 0, 0);

  // Shadow, then a dark outline, then the gold.
  ctx.save();
  ctx.filter = 'blur(9px)';
  ctx.globalAlpha = 0.75;
  ctx.drawImage(contorno(forma, w, h, 7, '#000'), 0, 4);
  ctx.restore();
  ctx.drawImage(contorno(forma, w, h, 4, '#1b1006'), 0, 0);
  ctx.drawImage(ouro, 0, 0);
}

// The shape grown by `raio` pixels, filled with one colour.
function contorno(forma, w, h, raio, cor) {
  const [t, c] = novaTela(w, h);
  for (let a = 0; a < 16; a++) {
    const ang = (a * Math.PI) / 8;
    c.drawImage(forma, Math.cos(ang) * raio, Math.sin(ang) * raio);
  }
  c.drawImage(forma, 0, 0);
  c.globalCompositeOperation = 'source-in';
  c.fillStyle = cor;
  c.fillRect(0, 0, w, h);
  return t;
}
