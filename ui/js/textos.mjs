// Short texts of the launcher page that depend on data: the greeting by hour, the server status line
// and the ordinal of a queue position. Pure functions.

const FECHADO = Object.freeze({ aberto: false, titulo: 'Servidor fechado', detalhe: '' });

const eObjeto = (valor) => typeof valor === 'object' && valor !== null;
const contagem = (valor) => Number.isInteger(valor) && valor >= 0;

// The greeting for the local hour of `data` (default: now).
export function saudacao(data = new Date()) {
  const hora = data.getHours();
  if (hora >= 5 && hora < 12) return 'Bom dia';
  if (hora >= 12 && hora < 18) return 'Boa tarde';
  return 'Boa noite';
}

// The server status record for an answer of the portal's status route, or for a whole result of the
// portal client. Anything short of an open server with two whole counts reads as closed.
export function textoStatus(resposta) {
  if (!eObjeto(resposta)) return { ...FECHADO };
  const dados = 'ok' in resposta ? (resposta.ok === true ? resposta.dados : null) : resposta;
  if (!eObjeto(dados) || dados.aberto !== true) return { ...FECHADO };
  const { jogadores, maximo } = dados;
  if (!contagem(jogadores) || !contagem(maximo)) return { ...FECHADO };
  return { aberto: true, titulo: 'Servidor aberto', detalhe: `${jogadores} de ${maximo} no castelo` };
}

// "7º" for 7; "" for anything that is not a whole number above 0.
export function ordinal(posicao) {
  if (!Number.isInteger(posicao) || posicao <= 0) return '';
  return `${BigInt(posicao)}º`;
}
