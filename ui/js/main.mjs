// The launcher page's controller, and the only module of the page that touches the document: it builds
// the environment, wires the page modules together, chooses and paints the screen, performs every click,
// runs the page's timers, scales the fixed frame to the window and shows the self-update overlay.

import { criarPonte } from './ponte.mjs';
import { criarApi } from './api.mjs';
import { criarLogin } from './login.mjs';
import { criarControle, criarPintor, escolherAmbiente } from './controle.mjs';
import { posicaoNaFila } from './estado.mjs';
import * as telas from './telas.mjs';
import { textoDaAtualizacao } from './atualizacao.mjs';
import { criarJogar } from './jogar.mjs';
import { criarInstalacaoArcanemp } from './instalacao.mjs';
import { criarEsperaArcanemp } from './espera.mjs';

const STATUS_MS = 30000;
const EU_MS = 60000;
const SESSAO_MS = 5000;
const ATUALIZACAO_MS = 400;
const ESPERA_ARCANEMP_MS = 600000;
const COPIADO_MS = 2000;

// ArcaneMP's community invitation: a copy of the build setting ORVEL_CONVITE_ARCANEMP, the one address
// of its kind that the native link allow-list admits. The asset table's build refuses a page whose copy
// differs from the setting it is given.
const DISCORD_ARCANEMP = 'https://discord.gg/arcanemp4u';
const RESULTADOS_PROCURA = Object.freeze(['aberto', 'nao_achou', 'erro']);
const ERRO_LINK = 'Não foi possível abrir o link. Tente de novo.';

const relogio = {
  agora: () => Date.now(),
  esperar: (ms) => new Promise((pronto) => setTimeout(pronto, ms)),
};

const ignorar = () => {};

// Scale the 1280 × 760 frame to the window, about its centre (the stylesheet reads --escala).
function ajustarEscala() {
  const raiz = document.documentElement;
  raiz.classList.add('com-escala');
  raiz.style.setProperty('--escala', String(telas.escalaDaJanela(window.innerWidth, window.innerHeight)));
}

// Inside the shell: its bridge and the web view's own fetch. Served from this machine: the preview's
// fake bridge and fake portal (its module is loaded only then). Anywhere else: null.
async function montarAmbiente() {
  const casca = window.__CASCA__;
  const temCasca = typeof casca === 'object' && casca !== null && typeof casca.invoke === 'function';
  const tipo = escolherAmbiente({ temCasca, hostname: window.location.hostname });
  if (tipo === 'casca') {
    const invoke = (...argumentos) => casca.invoke(...argumentos);
    return { ponte: criarPonte(invoke, casca.janelaAtual ?? null), fetch: window.fetch.bind(window) };
  }
  if (tipo === 'previa') {
    const { montarPrevia } = await import('./previa.mjs');
    return montarPrevia(new URLSearchParams(window.location.search).get('cenario'));
  }
  return null;
}

// ---- start

async function iniciar() {
  ajustarEscala();
  window.addEventListener('resize', ajustarEscala);

  const pintarTopo = criarPintor(document.getElementById('topo'));
  const pintarPalco = criarPintor(document.getElementById('palco'));

  let ambiente = null;
  try {
    ambiente = await montarAmbiente();
  } catch {
    ambiente = null;
  }
  if (!ambiente) {
    pintarPalco(telas.falhaAoIniciar());
    return;
  }
  const portalUrl = await lerPortalUrl(ambiente.ponte);

  const pagina = montarPagina({ ponte: ambiente.ponte, fetch: ambiente.fetch, portalUrl, pintarTopo, pintarPalco });
  ouvirCliques(acoesDaPagina(pagina));
  ouvirFoco(pagina);
  ligarRelogios(pagina);
  await abrirPagina(pagina);
}

// A failed or empty `portal_url` gives the empty base URL.
async function lerPortalUrl(ponte) {
  try {
    const resposta = await ponte.portalUrl();
    return resposta === null || resposta === undefined ? '' : String(resposta);
  } catch {
    return '';
  }
}

// ---- wiring

// The page's record: its collaborators, the modules built over them, the painters, and what only the
// controller keeps (the search's answer on the preparation screen, a search in flight, the last
// running-game reading). Every function below takes it.
function montarPagina({ ponte, fetch, portalUrl, pintarTopo, pintarPalco }) {
  const pagina = { ponte, portalUrl, pintarTopo, pintarPalco, avisoArcanemp: null, procurando: false, sessao: 'nada' };
  const desenhar = () => desenharPagina(pagina);
  pagina.desenhar = desenhar;

  pagina.api = criarApi({ base: portalUrl, fetch, ponte, aoSair: () => pagina.controle.sessaoAcabou() });
  pagina.controle = criarControle({ api: pagina.api, desenhar });
  pagina.estado = pagina.controle.estado;
  pagina.login = criarLogin({ api: pagina.api, ponte, relogio });
  pagina.jogar = criarJogar({ api: pagina.api, ponte, relogio });
  pagina.espera = criarEsperaArcanemp({
    conferir: () => conferirPreparo(ponte),
    quandoPronto: (registro) => {
      pagina.estado.preparo = { ...registro, visto: false };
      pagina.avisoArcanemp = null;
      desenhar();
    },
    limite: ESPERA_ARCANEMP_MS,
  });
  pagina.instalacao = criarInstalacaoArcanemp({ ponte, aoMudar: desenhar });

  pagina.login.aoMudar = (estadoLogin) => {
    if (estadoLogin?.fase === 'pronto') {
      entrouAgora(pagina).catch(ignorar);
      return;
    }
    pagina.estado.login = estadoLogin;
    desenhar();
  };
  pagina.jogar.aoMudar = (estadoJogar) => pagina.controle.aoMudarJogar(estadoJogar);
  return pagina;
}

// ---- painting

function desenharPagina(pagina) {
  const { controle, estado, espera, instalacao } = pagina;
  const tela = controle.telaAtual();
  if (tela !== 'preparo') {
    espera.parar();
    pagina.avisoArcanemp = null;
  } else if (estado.preparo && estado.preparo.arcanemp !== true && instalacao.estado === 'parado') {
    // The automatic install: the driver leaves "parado" at its first start and never returns there.
    queueMicrotask(() => {
      instalarArcanemp(pagina).catch(ignorar);
    });
  }

  const eu = estado.eu;
  pagina.pintarTopo(telas.barra({ logado: Boolean(eu), nome: eu?.nome, avatar: eu?.avatar, portalUrl: pagina.portalUrl }));

  if (pagina.pintarPalco(palco(pagina, tela))) {
    // The style attribute is forbidden, so a bar's fill enters through the style object.
    for (const barra of document.querySelectorAll('.barra-couro[data-pct]')) {
      barra.style.setProperty('--falta', `${100 - Number(barra.dataset.pct)}%`);
    }
  }
}

// The stage's HTML for the screen `tela`.
function palco(pagina, tela) {
  const { estado, instalacao, portalUrl } = pagina;
  const eu = estado.eu;
  const comuns = { status: estado.status, portalUrl, aviso: estado.aviso };
  switch (tela) {
    case 'carregando':
      return telas.carregando({ aviso: estado.abrindo ? '' : estado.aviso });
    case 'entrar':
      return telas.entrar(estado.login);
    case 'preparo':
      return telas.preparo({
        nome: eu?.nome,
        preparo: estado.preparo,
        avisoArcanemp: pagina.avisoArcanemp,
        instalacao: { estado: instalacao.estado, progresso: instalacao.progresso, resultado: instalacao.resultado },
      });
    case 'pronto':
      return telas.pronto({ ...comuns, nome: eu?.nome, jogar: estado.jogar, sessao: pagina.sessao });
    case 'espera':
      return telas.espera({ ...comuns, posicao: posicaoNaFila(eu) });
    case 'sem_carta':
      return telas.semCarta(comuns);
    case 'recusada':
      return telas.recusada(comuns);
    default:
      return telas.carregando();
  }
}

// ---- commands and flows

async function conferirPreparo(ponte) {
  let resposta;
  try {
    resposta = await ponte.conferirPreparo();
  } catch {
    return null;
  }
  const r = typeof resposta === 'object' && resposta !== null ? resposta : {};
  const steam = r.steam === true;
  const epic = r.epic === true;
  return { jogo: r.jogo === true || steam || epic, steam, epic, arcanemp: r.arcanemp === true };
}

async function entrouAgora(pagina) {
  const preparo = await conferirPreparo(pagina.ponte);
  await pagina.controle.comecarSessao({ preparo: preparo ? { ...preparo, visto: false } : null });
}

async function instalarArcanemp(pagina) {
  const { instalacao, espera } = pagina;
  if (instalacao.estado === 'instalando' || typeof pagina.ponte.instalarArcanemp !== 'function') return;
  pagina.avisoArcanemp = null;
  const resultado = await instalacao.iniciar();
  if (resultado === 'aberto') espera.iniciar();
}

async function procurarArcanemp(pagina) {
  if (pagina.procurando || pagina.espera.ativa) return;
  pagina.procurando = true;
  let resposta;
  try {
    resposta = await pagina.ponte.procurarArcanemp();
  } catch {
    resposta = 'erro';
  }
  pagina.procurando = false;
  pagina.avisoArcanemp = RESULTADOS_PROCURA.includes(resposta) ? resposta : 'erro';
  if (pagina.avisoArcanemp === 'aberto') pagina.espera.iniciar();
  pagina.desenhar();
}

async function abrirLink(pagina, endereco) {
  try {
    await pagina.ponte.abrirLink(endereco);
  } catch {
    pagina.estado.aviso = ERRO_LINK;
    pagina.desenhar();
  }
}

async function copiarCodigo(pagina, botao) {
  const codigo = pagina.estado.login?.userCode;
  if (codigo === null || codigo === undefined || codigo === '') return;
  let texto;
  try {
    await navigator.clipboard.writeText(String(codigo));
    texto = 'Copiado';
  } catch {
    texto = 'Não foi possível copiar';
  }
  botao.textContent = texto;
  setTimeout(() => {
    if (botao.isConnected) botao.textContent = 'Copiar código';
  }, COPIADO_MS);
}

async function sair(pagina) {
  pagina.login.cancelar();
  try {
    await pagina.api.sair();
  } finally {
    pagina.controle.sessaoAcabou();
  }
}

async function conferirSessao(pagina) {
  const { ponte } = pagina;
  if (pagina.controle.telaAtual() !== 'pronto' || typeof ponte.sessaoArcanemp !== 'function') return;
  let resposta;
  try {
    resposta = await ponte.sessaoArcanemp();
  } catch {
    resposta = 'nada';
  }
  if (resposta !== pagina.sessao) {
    pagina.sessao = resposta;
    pagina.desenhar();
  }
}

// ---- actions

// The click table: `data-acao` -> what the click does (with the button clicked).
function acoesDaPagina(pagina) {
  const { ponte, estado, controle, login, jogar, desenhar } = pagina;
  return {
    entrar: () => {
      login.iniciar().catch(ignorar);
    },
    'cancelar-login': () => login.cancelar(),
    copiar: (botao) => copiarCodigo(pagina, botao),
    jogar: async () => {
      const preparo = await conferirPreparo(ponte);
      if (preparo && preparo.arcanemp !== true) {
        estado.preparo = { ...preparo, visto: false };
        desenhar();
        return;
      }
      jogar.clicar().catch(ignorar);
    },
    sair: () => sair(pagina),
    link: (botao) => abrirLink(pagina, botao.dataset.link ?? ''),
    'discord-arcanemp': () => abrirLink(pagina, DISCORD_ARCANEMP),
    'instalar-arcanemp': () => instalarArcanemp(pagina),
    'procurar-arcanemp': () => procurarArcanemp(pagina),
    conferir: async () => {
      const preparo = await conferirPreparo(ponte);
      if (preparo) estado.preparo = { ...preparo, visto: false };
      desenhar();
    },
    continuar: () => {
      estado.preparo = estado.preparo ? { ...estado.preparo, visto: true } : { visto: true };
      desenhar();
    },
    tentar: () => controle.recarregarEu(),
    'aba-jogar': ignorar,
    minimizar: () => (typeof ponte.minimizar === 'function' ? ponte.minimizar() : undefined),
    fechar: () => (typeof ponte.fechar === 'function' ? ponte.fechar() : undefined),
  };
}

// One delegated handler on the document: a disabled button and an unlisted action do nothing.
function ouvirCliques(acoes) {
  document.addEventListener('click', (evento) => {
    const alvo = evento.target instanceof Element ? evento.target.closest('[data-acao]') : null;
    if (!alvo || alvo.disabled === true || alvo.hasAttribute('disabled')) return;
    const nome = alvo.getAttribute('data-acao');
    if (!Object.hasOwn(acoes, nome)) return;
    evento.preventDefault();
    try {
      Promise.resolve(acoes[nome](alvo)).catch(ignorar);
    } catch {
      // No failure of an action leaves the page without a screen.
    }
  });
}

function ouvirFoco(pagina) {
  window.addEventListener('focus', () => {
    if (pagina.estado.temToken) pagina.controle.recarregarEu().catch(ignorar);
    conferirSessao(pagina).catch(ignorar);
  });
}

// ---- timers

function ligarRelogios(pagina) {
  const { controle } = pagina;
  setInterval(() => {
    conferirSessao(pagina).catch(ignorar);
  }, SESSAO_MS);
  setInterval(() => {
    controle.atualizarStatus().catch(ignorar);
  }, STATUS_MS);
  acompanharAtualizacao(pagina.ponte);
  setInterval(() => {
    Promise.resolve(controle.aCadaMinuto()).catch(ignorar);
  }, EU_MS);
}

// ---- opening

// The first screen: the status at once, then a stored token starts the session (the preparation screen
// only when something is missing), no token the sign-in.
async function abrirPagina(pagina) {
  const { ponte, controle } = pagina;
  pagina.desenhar();
  controle.atualizarStatus().catch(ignorar);
  let token = null;
  try {
    token = await ponte.lerToken();
  } catch {
    token = null;
  }
  if (typeof token === 'string' && token !== '') {
    const preparo = await conferirPreparo(ponte);
    await controle.comecarSessao({
      preparo: preparo ? { ...preparo, visto: preparo.jogo && preparo.arcanemp } : null,
    });
  } else {
    controle.semSessao();
  }
}

// The self-update overlay: one reading at once, then every 400 ms for the life of the page. Writes an
// element's text only when it differs, so an idle poll does no document work.
function acompanharAtualizacao(ponte) {
  if (typeof ponte.progressoAtualizacao !== 'function') return;
  const ids = ['aviso-atualizacao', 'aviso-atualizacao-titulo', 'atl-versao', 'aviso-atualizacao-detalhe', 'atl-pct', 'atl-tamanho', 'atl-couro'];
  const [aviso, titulo, versao, detalhe, pct, tamanho, couro] = ids.map((id) => document.getElementById(id));
  if ([aviso, titulo, versao, detalhe, pct, tamanho, couro].some((elemento) => !elemento)) return;

  const escrever = (elemento, texto) => {
    if (elemento.textContent !== texto) elemento.textContent = texto;
  };
  async function ler() {
    let leitura = null;
    try {
      leitura = await ponte.progressoAtualizacao();
    } catch {
      leitura = null;
    }
    const textos = textoDaAtualizacao(leitura);
    if (!textos) {
      if (!aviso.hidden) aviso.hidden = true;
      return;
    }
    if (aviso.hidden) aviso.hidden = false;
    escrever(titulo, textos.titulo);
    escrever(versao, textos.versao);
    escrever(detalhe, textos.detalhe);
    escrever(pct, textos.rotulo);
    escrever(tamanho, textos.tamanho);
    const falta = `${100 - textos.pct}%`;
    if (couro.style.getPropertyValue('--falta') !== falta) couro.style.setProperty('--falta', falta);
  }
  ler().catch(ignorar);
  setInterval(() => {
    ler().catch(ignorar);
  }, ATUALIZACAO_MS);
}

iniciar().catch(ignorar);
