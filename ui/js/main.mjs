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
  const { ponte } = ambiente;

  let portalUrl = '';
  try {
    const resposta = await ponte.portalUrl();
    portalUrl = resposta === null || resposta === undefined ? '' : String(resposta);
  } catch {
    portalUrl = '';
  }

  // ---- wiring

  let controle = null;
  const api = criarApi({ base: portalUrl, fetch: ambiente.fetch, ponte, aoSair: () => controle.sessaoAcabou() });
  controle = criarControle({ api, desenhar });
  const { estado } = controle;
  const login = criarLogin({ api, ponte, relogio });
  const jogar = criarJogar({ api, ponte, relogio });
  let avisoArcanemp = null;
  let procurando = false;
  let sessao = 'nada';
  const espera = criarEsperaArcanemp({
    conferir: conferirPreparo,
    quandoPronto: (registro) => {
      estado.preparo = { ...registro, visto: false };
      avisoArcanemp = null;
      desenhar();
    },
    limite: ESPERA_ARCANEMP_MS,
  });
  const instalacao = criarInstalacaoArcanemp({ ponte, aoMudar: desenhar });

  login.aoMudar = (estadoLogin) => {
    if (estadoLogin?.fase === 'pronto') {
      entrouAgora().catch(ignorar);
      return;
    }
    estado.login = estadoLogin;
    desenhar();
  };
  jogar.aoMudar = (estadoJogar) => controle.aoMudarJogar(estadoJogar);

  // ---- painting

  function desenhar() {
    const tela = controle.telaAtual();
    if (tela !== 'preparo') {
      espera.parar();
      avisoArcanemp = null;
    } else if (estado.preparo && estado.preparo.arcanemp !== true && instalacao.estado === 'parado') {
      // The automatic install: the driver leaves "parado" at its first start and never returns there.
      queueMicrotask(() => {
        instalarArcanemp().catch(ignorar);
      });
    }

    const eu = estado.eu;
    pintarTopo(telas.barra({ logado: Boolean(eu), nome: eu?.nome, avatar: eu?.avatar, portalUrl }));

    const comuns = { status: estado.status, portalUrl, aviso: estado.aviso };
    let html;
    switch (tela) {
      case 'carregando':
        html = telas.carregando({ aviso: estado.abrindo ? '' : estado.aviso });
        break;
      case 'entrar':
        html = telas.entrar(estado.login);
        break;
      case 'preparo':
        html = telas.preparo({
          nome: eu?.nome,
          preparo: estado.preparo,
          avisoArcanemp,
          instalacao: { estado: instalacao.estado, progresso: instalacao.progresso, resultado: instalacao.resultado },
        });
        break;
      case 'pronto':
        html = telas.pronto({ ...comuns, nome: eu?.nome, jogar: estado.jogar, sessao });
        break;
      case 'espera':
        html = telas.espera({ ...comuns, posicao: posicaoNaFila(eu) });
        break;
      case 'sem_carta':
        html = telas.semCarta(comuns);
        break;
      case 'recusada':
        html = telas.recusada(comuns);
        break;
      default:
        html = telas.carregando();
    }
    if (pintarPalco(html)) {
      // The style attribute is forbidden, so a bar's fill enters through the style object.
      for (const barra of document.querySelectorAll('.barra-couro[data-pct]')) {
        barra.style.setProperty('--falta', `${100 - Number(barra.dataset.pct)}%`);
      }
    }
  }

  // ---- commands and flows

  async function conferirPreparo() {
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

  async function entrouAgora() {
    const preparo = await conferirPreparo();
    await controle.comecarSessao({ preparo: preparo ? { ...preparo, visto: false } : null });
  }

  async function instalarArcanemp() {
    if (instalacao.estado === 'instalando' || typeof ponte.instalarArcanemp !== 'function') return;
    avisoArcanemp = null;
    const resultado = await instalacao.iniciar();
    if (resultado === 'aberto') espera.iniciar();
  }

  async function procurarArcanemp() {
    if (procurando || espera.ativa) return;
    procurando = true;
    let resposta;
    try {
      resposta = await ponte.procurarArcanemp();
    } catch {
      resposta = 'erro';
    }
    procurando = false;
    avisoArcanemp = RESULTADOS_PROCURA.includes(resposta) ? resposta : 'erro';
    if (avisoArcanemp === 'aberto') espera.iniciar();
    desenhar();
  }

  async function abrir(endereco) {
    try {
      await ponte.abrirLink(endereco);
    } catch {
      estado.aviso = ERRO_LINK;
      desenhar();
    }
  }

  async function copiarCodigo(botao) {
    const codigo = estado.login?.userCode;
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

  async function sair() {
    login.cancelar();
    try {
      await api.sair();
    } finally {
      controle.sessaoAcabou();
    }
  }

  async function conferirSessao() {
    if (controle.telaAtual() !== 'pronto' || typeof ponte.sessaoArcanemp !== 'function') return;
    let resposta;
    try {
      resposta = await ponte.sessaoArcanemp();
    } catch {
      resposta = 'nada';
    }
    if (resposta !== sessao) {
      sessao = resposta;
      desenhar();
    }
  }

  // ---- actions

  const ACOES = {
    entrar: () => {
      login.iniciar().catch(ignorar);
    },
    'cancelar-login': () => login.cancelar(),
    copiar: (botao) => copiarCodigo(botao),
    jogar: async () => {
      const preparo = await conferirPreparo();
      if (preparo && preparo.arcanemp !== true) {
        estado.preparo = { ...preparo, visto: false };
        desenhar();
        return;
      }
      jogar.clicar().catch(ignorar);
    },
    sair: () => sair(),
    link: (botao) => abrir(botao.dataset.link ?? ''),
    'discord-arcanemp': () => abrir(DISCORD_ARCANEMP),
    'instalar-arcanemp': () => instalarArcanemp(),
    'procurar-arcanemp': () => procurarArcanemp(),
    conferir: async () => {
      const preparo = await conferirPreparo();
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

  document.addEventListener('click', (evento) => {
    const alvo = evento.target instanceof Element ? evento.target.closest('[data-acao]') : null;
    if (!alvo || alvo.disabled === true || alvo.hasAttribute('disabled')) return;
    const nome = alvo.getAttribute('data-acao');
    if (!Object.hasOwn(ACOES, nome)) return;
    evento.preventDefault();
    try {
      Promise.resolve(ACOES[nome](alvo)).catch(ignorar);
    } catch {
      // No failure of an action leaves the page without a screen.
    }
  });

  window.addEventListener('focus', () => {
    if (estado.temToken) controle.recarregarEu().catch(ignorar);
    conferirSessao().catch(ignorar);
  });

  // ---- timers

  setInterval(() => {
    conferirSessao().catch(ignorar);
  }, SESSAO_MS);
  setInterval(() => {
    controle.atualizarStatus().catch(ignorar);
  }, STATUS_MS);
  acompanharAtualizacao(ponte);
  setInterval(() => {
    Promise.resolve(controle.aCadaMinuto()).catch(ignorar);
  }, EU_MS);

  // ---- opening

  desenhar();
  controle.atualizarStatus().catch(ignorar);
  let token = null;
  try {
    token = await ponte.lerToken();
  } catch {
    token = null;
  }
  if (typeof token === 'string' && token !== '') {
    const preparo = await conferirPreparo();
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
