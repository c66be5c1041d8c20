// Entry point of the painting page: `pintar(name, width, height)` paints one picture on a canvas and
// answers its PNG as a data address.
import { pintarCastelo, pintarCasteloLago } from './castelo.mjs';
import { pintarCorredor } from './corredor.mjs';
import { pintarIcone } from './icone.mjs';
import { pintarLogo } from './logo.mjs';
import { pintarPainel, pintarBotaoOuro, pintarBarraPreta, pintarBarraVerde } from './pecas.mjs';

const PINTORES = {
  castelo: pintarCastelo,
  'castelo-lago': pintarCasteloLago,
  corredor: pintarCorredor,
  painel: pintarPainel,
  'botao-ouro': pintarBotaoOuro,
  'barra-preta': pintarBarraPreta,
  'barra-verde': pintarBarraVerde,
  logo: pintarLogo,
  icone: pintarIcone,
};

window.pintar = async (nome, largura, altura) => {
  const tela = document.createElement('canvas');
  tela.width = largura;
  tela.height = altura;
  const ctx = tela.getContext('2d', { willReadFrequently: true });
  await PINTORES[nome](ctx, largura, altura);
  return tela.toDataURL('image/png');
};
