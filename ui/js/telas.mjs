// Every screen of the launcher page and its title bar, each a pure function from plain data to one HTML
// string, plus the HTML escaper and the page scale. No document access, no timers, no effects at load:
// the setup page imports `esc` from here.
//
// Markup rules: every value from outside goes through `esc`; no style attribute, no event-handler
// attribute, no script element; every clickable element is a button of type "button" carrying its action
// in `data-acao` (and, for "link", the address in `data-link`). No whitespace between elements, so the
// same data always gives the same string.

import { saudacao as saudacaoDaHora, ordinal } from './textos.mjs';

export const LARGURA = 1280;
export const ALTURA = 760;
// Byte unit of the install progress text (labelled "MB").
export const MB = 1048576;

// Host of the Discord avatar images: a copy of the build setting ORVEL_HOST_AVATAR, which the content
// security policy admits. The asset table's build refuses a page whose copy differs from the setting.
export const HOST_AVATAR = 'cdn.discordapp.com';

// The whole string: https://, the avatar host, "/", a path of letters, digits, "/", "_", ".", "-", and
// optionally "?size=" with digits.
export const AVATAR_DISCORD = new RegExp(`^https://${HOST_AVATAR.replace(/\./g, '\\.')}/[A-Za-z0-9/_.-]+(?:\\?size=[0-9]+)?$`);

// Attribute by which the desktop shell recognises a drag region (pressing there moves the window).
export const MARCA_ARRASTE = 'data-arrastar-janela';

export const PLAY = '<svg viewBox="0 0 22 24" aria-hidden="true"><path d="M2 1l19 11L2 23z"></path></svg>';
export const SETA = '<svg viewBox="0 0 6 10" aria-hidden="true"><path d="M1 1l4 4-4 4"></path></svg>';
export const DISCORD =
  '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M20.32 4.37a19.8 19.8 0 0 0-4.89-1.52.07.07 0 0 0-.08.04c-.21.38-.44.87-.61 1.25a18.27 18.27 0 0 0-5.49 0 12.6 12.6 0 0 0-.62-1.25.08.08 0 0 0-.08-.04 19.74 19.74 0 0 0-4.88 1.52.07.07 0 0 0-.03.03C.53 9.05-.32 13.58.1 18.06a.08.08 0 0 0 .03.06 19.9 19.9 0 0 0 5.99 3.03.08.08 0 0 0 .08-.03c.46-.63.87-1.3 1.23-1.99a.08.08 0 0 0-.04-.11 13.1 13.1 0 0 1-1.87-.89.08.08 0 0 1-.01-.13l.37-.29a.07.07 0 0 1 .08-.01c3.93 1.79 8.18 1.79 12.06 0a.07.07 0 0 1 .08.01l.37.29a.08.08 0 0 1-.01.13c-.6.35-1.22.65-1.87.89a.08.08 0 0 0-.04.11c.36.7.77 1.36 1.22 1.99a.08.08 0 0 0 .08.03 19.84 19.84 0 0 0 6-3.03.08.08 0 0 0 .03-.06c.5-5.18-.84-9.67-3.55-13.66a.06.06 0 0 0-.03-.03ZM8.02 15.33c-1.18 0-2.16-1.09-2.16-2.42s.96-2.42 2.16-2.42c1.21 0 2.18 1.1 2.16 2.42 0 1.33-.96 2.42-2.16 2.42Zm7.97 0c-1.18 0-2.15-1.09-2.15-2.42s.95-2.42 2.15-2.42c1.21 0 2.18 1.1 2.16 2.42 0 1.33-.95 2.42-2.16 2.42Z"></path></svg>';

export const ONDE_ACHOU = Object.freeze({
  ambos: 'Encontrado na Steam e na Epic Games',
  steam: 'Encontrado na Steam',
  epic: 'Encontrado na Epic Games',
  nenhum: 'Não achamos o jogo automaticamente. Sem problema: na primeira vez, o ArcaneMP pergunta a pasta do jogo.',
});

export const AVISO_ARCANEMP = Object.freeze({
  aberto: 'Abrimos o ArcaneMP para ele se atualizar e se registrar no Windows. Pode fechá-lo quando terminar.',
  nao_achou:
    'Não achamos o ArcaneMPLauncher.exe em Downloads, Área de Trabalho ou Documentos. Extraia o ZIP numa dessas pastas e tente de novo.',
  erro: 'Não foi possível abrir o ArcaneMP. Abra o ArcaneMPLauncher.exe você mesmo e clique em conferir de novo.',
});

export const FASE_INSTALACAO = Object.freeze({
  preparando: 'Preparando a instalação…',
  baixando: 'Baixando o ArcaneMP oficial…',
  conferindo: 'Conferindo o arquivo…',
  extraindo: 'Instalando…',
  abrindo: 'Abrindo o ArcaneMP…',
});

const TEXTO_SEM_PACOTE =
  'Não foi possível instalar o ArcaneMP automaticamente agora. Se preferir, instale pelo Discord do ArcaneMP:';

export const RESULTADO_INSTALACAO = Object.freeze({
  aberto: 'ArcaneMP instalado. Abrimos ele uma vez para terminar de se preparar; pode fechá-lo quando ele terminar.',
  erro_rede: 'A conexão caiu no meio do download. Tente de novo: ele continua de onde parou.',
  erro_conferencia: 'O arquivo chegou com defeito e foi descartado. Tente de novo.',
  erro_extrair: 'Não foi possível instalar o ArcaneMP. Feche o ArcaneMP, se estiver aberto, e tente de novo.',
  sem_pacote: TEXTO_SEM_PACOTE,
  erro: TEXTO_SEM_PACOTE,
});

// Results after which the manual guide shows.
export const PLANO_B = Object.freeze(['sem_pacote', 'erro']);

export const SOB_JOGAR = Object.freeze({
  livre: 'Abre o ArcaneMP já no Orvel RP',
  pedindo: 'Pedindo o passe ao portal…',
  abrindo: 'Abrindo o ArcaneMP…',
});

export const SOB_SESSAO = Object.freeze({
  jogo: 'Você está no Orvel RP pelo ArcaneMP. Para entrar de novo, feche o jogo.',
  arcanemp: 'O ArcaneMP está aberto. Clique em Jogar para entrar no servidor.',
});

const ERRO_AO_INICIAR = 'Não foi possível iniciar o launcher. Reinstale pelo portal.';

const tem = (tabela, chave) => typeof chave === 'string' && Object.hasOwn(tabela, chave);
const eObjeto = (valor) => typeof valor === 'object' && valor !== null;

// Leading and trailing Unicode White_Space, not only blanks.
const aparar = (texto) => texto.replace(/^\p{White_Space}+|\p{White_Space}+$/gu, '');

export function esc(valor) {
  if (valor === null || valor === undefined) return '';
  return String(valor)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// Scale of the 1280 × 760 frame in a window of the given size; 1 unless both sides are above 0.
export function escalaDaJanela(largura, altura) {
  if (!(largura > 0 && altura > 0)) return 1;
  return Math.min(largura / LARGURA, altura / ALTURA);
}

// ---- shared markup

const botao = (atributos, conteudo) => `<button type="button"${atributos}>${conteudo}</button>`;

const portal = (base, caminho) => String(base ?? '').replace(/\/+$/, '') + caminho;

const palco = (cena, conteudo) => `<div class="fundo ${cena}"></div><div class="dentro">${conteudo}</div>`;

function aviso(texto) {
  if (texto === null || texto === undefined || texto === '') return '';
  return `<p class="aviso-l" role="alert">${esc(texto)}</p>`;
}

const LOGO_GRANDE = '<img class="logo-grande" src="img/logo.png" alt="Orvel RP">';

const linhaEspera = (texto) => `<div class="espera-l"><i></i>${texto}</div>`;

function faixaStatus(status) {
  const { aberto = false, titulo = 'Servidor fechado', detalhe = '' } = eObjeto(status)
    ? status
    : { aberto: false, titulo: 'Servidor fechado', detalhe: '' };
  const extra = detalhe === '' || detalhe === null || detalhe === undefined ? '' : `<span>${esc(detalhe)}</span>`;
  return `<div class="status-l"><span class="${aberto === true ? 'on' : 'fora'}">${esc(titulo)}</span>${extra}</div>`;
}

// ---- title bar

export function barra({ logado = false, nome, avatar, portalUrl } = {}) {
  const logo = `<img class="logo-l" src="img/logo.png" alt="Orvel RP" ${MARCA_ARRASTE}>`;
  const controles =
    '<span class="ctl">' +
    botao(' data-acao="minimizar" aria-label="Minimizar"', '—') +
    botao(' data-acao="fechar" aria-label="Fechar"', '✕') +
    '</span>';
  if (!logado) return `${logo}<div class="conta-l"></div>${controles}`;

  const abas =
    '<nav class="abas-l">' +
    botao(' class="ativa" data-acao="aba-jogar"', 'Jogar') +
    botao(` data-acao="link" data-link="${esc(portal(portalUrl, '/jogador'))}"`, 'Portal ↗') +
    '</nav>';
  let figura;
  if (typeof avatar === 'string' && AVATAR_DISCORD.test(avatar)) {
    figura = `<img class="av" src="${esc(avatar)}" alt="">`;
  } else {
    const aparado = aparar(String(nome ?? ''));
    figura = `<span class="av">${esc(aparado === '' ? '?' : aparado[0].toUpperCase())}</span>`;
  }
  const conta = `<div class="conta-l">${figura}<span class="nome-l">${esc(nome)}</span>${botao(' data-acao="sair"', 'Sair')}</div>`;
  return logo + abas + conta + controles;
}

// ---- opening, sign-in and start failure

export function carregando({ aviso: texto = '' } = {}) {
  const resto =
    texto === '' || texto === null || texto === undefined
      ? linhaEspera('Abrindo o launcher…')
      : aviso(texto) + `<div class="acao-l">${botao(' class="btn-linha" data-acao="tentar"', 'Tentar de novo')}</div>`;
  return palco('cena-castelo', `<div class="col-entrar">${LOGO_GRANDE}${resto}</div>`);
}

export function entrar(login = {}) {
  const { fase = 'inicio', userCode, verificationUri, aviso: avisoLogin, erro } = eObjeto(login) ? login : {};
  let parte;
  if (fase === 'esperando') {
    const codigo =
      `<div class="codigo-l"><span class="codigo-valor">${esc(userCode)}</span>` +
      botao(' class="btn-linha" data-acao="copiar"', 'Copiar código') +
      '</div>';
    const meio =
      avisoLogin === undefined || avisoLogin === null || avisoLogin === ''
        ? linhaEspera('Abrimos o Discord no seu navegador. Confira se o código é o mesmo, autorize e volte para cá.')
        : aviso(avisoLogin) + `<p class="endereco-l">${esc(verificationUri)}</p>`;
    parte = codigo + meio + botao(' class="btn-texto" data-acao="cancelar-login"', 'Cancelar');
  } else if (fase === 'pedindo') {
    parte =
      `<div class="acao-l">${botao(' class="btn-dc" disabled', `${DISCORD} Entrar com Discord`)}</div>` +
      linhaEspera('Pedindo um código ao portal…');
  } else {
    parte =
      `<div class="acao-l">${botao(' class="btn-dc" data-acao="entrar"', `${DISCORD} Entrar com Discord`)}</div>` +
      (fase === 'erro' ? aviso(erro) : '');
  }
  return palco(
    'cena-castelo',
    `<div class="col-entrar">${LOGO_GRANDE}<h1 class="tit-l">Entre para <em>jogar</em></h1>` +
      '<p class="txt-l">O launcher usa a mesma conta do portal. É pelo seu Discord que sabemos se a sua carta foi aprovada.</p>' +
      `${parte}</div>`,
  );
}

export function falhaAoIniciar() {
  return palco('cena-castelo', `<div class="col-entrar">${LOGO_GRANDE}${aviso(ERRO_AO_INICIAR)}</div>`);
}

// ---- preparation

const CONFERIR = botao(' class="btn-texto" data-acao="conferir"', 'Já instalei, conferir de novo');

// A finite number above 0 rounded down; anything else 0.
const inteiro = (valor) => (typeof valor === 'number' && Number.isFinite(valor) && valor > 0 ? Math.floor(valor) : 0);

function guiaManual(avisoArcanemp) {
  const resultado = tem(AVISO_ARCANEMP, avisoArcanemp)
    ? `<p class="aviso-arcanemp" role="status">${AVISO_ARCANEMP[avisoArcanemp]}</p>`
    : '';
  return (
    '<ol class="passos-arcanemp"><li>Baixe o ZIP no canal #releases do Discord do ArcaneMP.</li>' +
    '<li>Extraia em Downloads, na Área de Trabalho ou em Documentos (fora da pasta do jogo).</li>' +
    '<li>Clique em Procurar e abrir o ArcaneMP.</li></ol>' +
    resultado +
    '<div class="botoes-etapa">' +
    botao(' class="btn-linha" data-acao="discord-arcanemp"', 'Abrir o Discord do ArcaneMP') +
    botao(' class="btn-linha" data-acao="procurar-arcanemp"', 'Procurar e abrir o ArcaneMP') +
    '</div>'
  );
}

function barraInstalacao(progresso) {
  const fase = tem(FASE_INSTALACAO, progresso.fase) ? progresso.fase : 'preparando';
  const total = inteiro(progresso.total);
  const baixado = Math.min(inteiro(progresso.baixado), total);
  let barraHtml;
  let tamanho = '';
  if (fase === 'baixando' && total > 0) {
    const pct = Math.floor((baixado * 100) / total);
    tamanho = ` ${Math.floor(baixado / MB)} de ${Math.floor(total / MB)} MB`;
    barraHtml =
      `<div class="barra-couro" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${pct}" data-pct="${pct}">` +
      `<i class="barra-couro-verde"></i><span class="barra-couro-pct">${pct}%</span></div>`;
  } else {
    barraHtml =
      '<div class="barra-couro indefinida" role="progressbar" aria-busy="true"><i class="barra-couro-verde"></i></div>';
  }
  return `<div class="instalando-l">${barraHtml}<p class="aviso-arcanemp" role="status">${FASE_INSTALACAO[fase]}${tamanho}</p></div>`;
}

function blocoInstalacao(instalacao, avisoArcanemp) {
  const { estado, progresso, resultado } = eObjeto(instalacao) ? instalacao : {};
  if (estado === 'instalando') return barraInstalacao(eObjeto(progresso) ? progresso : {});
  if (estado === 'fim') {
    const chave = tem(RESULTADO_INSTALACAO, resultado) ? resultado : 'erro';
    const texto = `<p class="aviso-arcanemp" role="status">${RESULTADO_INSTALACAO[chave]}</p>`;
    if (chave === 'aberto') return `${texto}<div class="botoes-etapa">${CONFERIR}</div>`;
    return (
      texto +
      (PLANO_B.includes(chave) ? guiaManual(avisoArcanemp) : '') +
      `<div class="botoes-etapa">${botao(' class="btn-linha" data-acao="instalar-arcanemp"', 'Tentar de novo')}${CONFERIR}</div>`
    );
  }
  return (
    '<p class="aviso-arcanemp">Vamos instalar o ArcaneMP oficial para você.</p>' +
    `<div class="botoes-etapa">${botao(' class="btn-linha" data-acao="instalar-arcanemp"', 'Instalar o ArcaneMP')}${CONFERIR}</div>`
  );
}

function etapa(numero, feita, titulo, texto, rotulo, extra) {
  return (
    `<div class="etapa-l ${feita ? 'ok' : 'falta'}"><span class="n">${feita ? '✓' : numero}</span>` +
    `<div><h3>${titulo}</h3><p>${texto}</p>${feita ? '' : extra}</div>` +
    `<span class="st">${feita ? 'Pronto' : rotulo}</span></div>`
  );
}

export function preparo({ nome, preparo: registro, avisoArcanemp = null, instalacao } = {}) {
  const p = eObjeto(registro) ? registro : {};
  const steam = p.steam === true;
  const epic = p.epic === true;
  const jogo = p.jogo === true || steam || epic;
  const arcanemp = p.arcanemp === true;
  const onde = steam && epic ? 'ambos' : steam ? 'steam' : epic ? 'epic' : 'nenhum';

  const passos =
    etapa(1, true, 'Conta do Discord', `Conectado como ${esc(nome)}`, '', '') +
    etapa(2, jogo, 'Hogwarts Legacy', ONDE_ACHOU[onde], 'Depois', '') +
    etapa(
      3,
      arcanemp,
      'ArcaneMP oficial',
      arcanemp ? 'Instalado neste computador' : 'É ele que abre o jogo no Orvel RP.',
      'Aviso',
      blocoInstalacao(instalacao, avisoArcanemp),
    );
  return palco(
    'cena-castelo',
    '<div class="grade-preparo"><div><h1 class="tit-l">Preparando sua<br><em>primeira entrada</em></h1>' +
      '<p class="txt-l">Acontece uma vez só. O launcher confere se o jogo e o ArcaneMP oficial estão neste computador. Depois disso é só clicar em Jogar.</p>' +
      `<div class="acao-l">${botao(' class="btn-ouro" data-acao="continuar"', 'Continuar')}</div></div>` +
      `<div class="painel-l">${passos}</div></div>`,
  );
}

// ---- ready screen

function baseJogar(jogar, sessao) {
  const { fase = 'livre', erro } = eObjeto(jogar) ? jogar : {};
  const normal = botao(' class="jogar" data-acao="jogar"', `${PLAY}JOGAR`);
  let html;
  if (fase === 'pedindo' || fase === 'abrindo') {
    html =
      botao(' class="jogar ocupado" data-acao="jogar" disabled', `${PLAY}JOGAR`) +
      `<p class="sob-jogar">${SOB_JOGAR[fase]}</p>`;
  } else if (fase === 'erro') {
    html = normal + `<p class="sob-jogar erro" role="alert">${esc(erro)}</p>`;
  } else if (sessao === 'jogo') {
    html =
      botao(' class="jogar em-jogo" data-acao="jogar" disabled', '<span class="luz-jogo"></span>EM JOGO') +
      `<p class="sob-jogar em-jogo">${SOB_SESSAO.jogo}</p>`;
  } else if (sessao === 'arcanemp') {
    html = normal + `<p class="sob-jogar">${SOB_SESSAO.arcanemp}</p>`;
  } else {
    html = normal + `<p class="sob-jogar">${SOB_JOGAR.livre}</p>`;
  }
  return `<div class="base-jogar"><div>${html}</div></div>`;
}

export function pronto({ nome, status, jogar, sessao = 'nada', saudacao, aviso: texto = '' } = {}) {
  const cumprimento = typeof saudacao === 'string' ? saudacao : saudacaoDaHora(new Date());
  return palco(
    'cena-castelo-lago',
    `<div class="coluna-l">${faixaStatus(status)}` +
      '<div class="miolo-pronto"><p class="rotulo-l">Carta aprovada</p>' +
      `<h1 class="tit-l">${esc(cumprimento)}, ${esc(nome)}</h1>` +
      '<p class="txt-l">Sua vaga no castelo está garantida. Clique em Jogar e o ArcaneMP abre direto no servidor.</p>' +
      `${aviso(texto)}</div>${baseJogar(jogar, sessao)}</div>`,
  );
}

// ---- waiting screens

function telaDeEspera({ cena, rotulo, classeRotulo, titulo, texto, caminho, rotuloLink }, { status, portalUrl, aviso: notice }) {
  return palco(
    cena,
    `<div class="coluna-l">${faixaStatus(status)}` +
      `<div class="miolo-espera"><p class="rotulo-l ${classeRotulo}">${rotulo}</p>` +
      `<h1 class="tit-l">${titulo}</h1><p class="txt-l">${texto}</p>` +
      botao(` class="link-seta" data-acao="link" data-link="${esc(portal(portalUrl, caminho))}"`, `${rotuloLink} ${SETA}`) +
      `${aviso(notice)}</div>` +
      `<div class="base-jogar"><div>${botao(' class="jogar off" disabled', `${PLAY}JOGAR`)}` +
      '<p class="sob-jogar">Libera quando a carta for aprovada</p></div></div></div>',
  );
}

export function espera({ posicao, status, portalUrl, aviso: texto = '' } = {}) {
  const ord = ordinal(posicao);
  const fila = ord === '' ? '' : `Você é o <strong>${esc(ord)}</strong> da fila. `;
  return telaDeEspera(
    {
      cena: 'cena-corredor',
      rotulo: 'Carta em análise',
      classeRotulo: 'brilho',
      titulo: 'A coruja ainda<br>não voltou',
      texto: `${fila}Quando a staff aprovar, o Jogar acende aqui e o bot te avisa no Discord.`,
      caminho: '/jogador',
      rotuloLink: 'Ver minha inscrição no portal',
    },
    { status, portalUrl, aviso: texto },
  );
}

export function semCarta({ status, portalUrl, aviso: texto = '' } = {}) {
  return telaDeEspera(
    {
      cena: 'cena-castelo',
      rotulo: 'Sem carta',
      classeRotulo: 'brilho',
      titulo: 'Escreva sua<br><em>carta</em>',
      texto:
        'Para jogar no Orvel RP, mande a carta do seu personagem pelo portal. Quando a staff aprovar, o Jogar acende aqui e o bot te avisa no Discord.',
      caminho: '/jogador/carta',
      rotuloLink: 'Escrever minha carta no portal',
    },
    { status, portalUrl, aviso: texto },
  );
}

export function recusada({ status, portalUrl, aviso: texto = '' } = {}) {
  return telaDeEspera(
    {
      cena: 'cena-corredor',
      rotulo: 'Carta recusada',
      classeRotulo: 'rubi',
      titulo: 'A carta voltou<br><em>sem aprovação</em>',
      texto: 'Sua carta foi recusada. Veja o motivo no portal; por lá você também pode escrever uma nova.',
      caminho: '/jogador',
      rotuloLink: 'Ver o motivo no portal',
    },
    { status, portalUrl, aviso: texto },
  );
}
