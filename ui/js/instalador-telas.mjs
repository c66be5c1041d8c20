// The setup page's title bar and cards, each a pure function from plain data to one HTML string. The texts
// are fixed; the phase text and the error text still pass through `esc`. No document access, no timers.
//
// Markup rules as on the launcher page: no style attribute, no event-handler attribute, no script element;
// every clickable element is a button of type "button" carrying its action in `data-acao`.

import { esc, MARCA_ARRASTE } from './telas.mjs';

export const FASES = Object.freeze({
  preparando: 'Preparando…',
  instalando: 'Instalando o launcher…',
});

export const ERROS = Object.freeze({
  erro_instalar: 'A instalação não terminou. Feche o launcher, se estiver aberto, e tente de novo.',
  erro: 'Algo deu errado na instalação. Tente de novo.',
});

const tem = (tabela, chave) => typeof chave === 'string' && Object.hasOwn(tabela, chave);

const botao = (classe, acao, texto) => `<button type="button" class="${classe}" data-acao="${acao}">${texto}</button>`;

export function topo() {
  return (
    `<header class="topo-i" ${MARCA_ARRASTE}>` +
    `<img class="logo-i" src="img/logo.png" alt="Orvel RP" ${MARCA_ARRASTE}>` +
    '<div class="janela-i">' +
    '<button type="button" data-acao="minimizar" aria-label="Minimizar">\u2013</button>' +
    '<button type="button" data-acao="fechar" aria-label="Fechar">\u2715</button>' +
    '</div></header>'
  );
}

// The phase line and the indeterminate bar for a `progresso_instalador` reading (an empty record when
// there is none). A phase that FASES does not list shows as "preparando".
export function barraDeProgresso(progresso = {}) {
  const fase = tem(FASES, progresso?.fase) ? progresso.fase : 'preparando';
  return (
    `<p class="fase-i">${esc(FASES[fase])}</p>` +
    '<div class="barra-couro indefinida" role="progressbar" aria-busy="true"><i class="barra-couro-verde"></i></div>'
  );
}

const cartao = (titulo, paragrafo, resto = '') => `<section class="cartao-i"><h1>${titulo}</h1>${paragrafo}${resto}</section>`;
const texto = (conteudo) => `<p class="texto-i">${conteudo}</p>`;
const botoes = (...itens) => `<div class="botoes-i">${itens.join('')}</div>`;

export function tela({ fase = 'inicio', instalado = false, progresso = null, erro = null } = {}) {
  if (fase === 'instalando') {
    return cartao('Instalando o <em>Orvel RP</em>', texto('Só um instante. Não feche esta janela.'), barraDeProgresso(progresso ?? {}));
  }
  if (fase === 'pronto') {
    return cartao(
      'Tudo <em>pronto</em>',
      texto('O launcher do Orvel RP está instalado. Na primeira vez ele prepara o ArcaneMP para você.'),
      botoes(botao('btn-ouro', 'abrir', 'Abrir o launcher')),
    );
  }
  if (fase === 'erro') {
    const mensagem = tem(ERROS, erro) ? ERROS[erro] : ERROS.erro;
    return cartao(
      'Não deu <em>certo</em>',
      `<p class="texto-i erro-i">${esc(mensagem)}</p>`,
      botoes(botao('btn-ouro', 'instalar', 'Tentar de novo')),
    );
  }
  if (instalado === true) {
    return cartao(
      'Bem-vindo ao <em>Orvel RP</em>',
      texto('O launcher já está instalado neste computador.'),
      botoes(botao('btn-ouro', 'abrir', 'Abrir o launcher'), botao('btn-texto', 'instalar', 'Instalar de novo')),
    );
  }
  return cartao(
    'Bem-vindo ao <em>Orvel RP</em>',
    texto('Vamos instalar o launcher neste computador. Leva menos de um minuto e não pede administrador.'),
    botoes(botao('btn-ouro', 'instalar', 'Instalar')) + '<p class="nota-i">Cria atalhos na Área de Trabalho e no menu Iniciar.</p>',
  );
}
