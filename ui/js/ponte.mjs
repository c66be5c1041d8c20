// The launcher page's bridge to the native side: one record of asynchronous functions, each invoking one
// launcher command by name or one operation of the page's own window. It adds no retry, no cache and no
// translation: answers and rejections pass through unchanged, and each caller decides what they mean.

// The fourteen functions that every bridge offers (the shell's and the browser preview's).
export const FUNCOES_DA_PONTE = Object.freeze([
  'lerToken',
  'gravarToken',
  'apagarToken',
  'nomeDoComputador',
  'conferirPreparo',
  'procurarArcanemp',
  'instalarArcanemp',
  'progressoArcanemp',
  'portalUrl',
  'abrirLink',
  'sessaoArcanemp',
  'progressoAtualizacao',
  'minimizar',
  'fechar',
]);

// `invoke(nome[, argumentos])` is the shell's command function, answering a promise of the command's
// JSON answer; `janela` is the shell's handle of the page's window (`minimize`, `close`), or null.
export function criarPonte(invoke, janela = null) {
  // Commands without arguments are invoked with the name alone.
  const semArgumentos = (nome) => async () => invoke(nome);
  const operacaoDaJanela = (nome) => async () => {
    if (janela && typeof janela[nome] === 'function') await janela[nome]();
  };
  return {
    lerToken: semArgumentos('token_ler'),
    gravarToken: async (token) => invoke('token_gravar', { token }),
    apagarToken: semArgumentos('token_apagar'),
    nomeDoComputador: semArgumentos('nome_do_computador'),
    conferirPreparo: semArgumentos('conferir_preparo'),
    procurarArcanemp: semArgumentos('procurar_arcanemp'),
    instalarArcanemp: semArgumentos('instalar_arcanemp'),
    progressoArcanemp: semArgumentos('progresso_arcanemp'),
    portalUrl: semArgumentos('portal_url'),
    abrirLink: async (url) => invoke('abrir_link', { url }),
    sessaoArcanemp: semArgumentos('sessao_arcanemp'),
    progressoAtualizacao: semArgumentos('progresso_atualizacao'),
    minimizar: operacaoDaJanela('minimize'),
    fechar: operacaoDaJanela('close'),
  };
}

// ---- the browser preview's fake bridge

// The preview's defaults: game found through Steam, ArcaneMP present; a made-up portal address.
const PREPARO_DA_PREVIA = Object.freeze({ jogo: true, steam: true, epic: false, arcanemp: true });
const PORTAL_DA_PREVIA = 'https://portal.orvelrp.invalid';
// The install simulation: a package of about 426 MiB, eight download steps of 400 ms, the other phases
// 300 ms each.
const TAMANHO_DA_PREVIA = 446967304;
const PASSOS_DO_DOWNLOAD = 8;
const PASSO_DOWNLOAD_MS = 400;
const PASSO_FASE_MS = 300;

// The same fourteen functions as `criarPonte`, none of which rejects. The state lives in public members
// read at every call (`links`, `token`, `preparo`, `sessao`, `progresso`), so that changing one changes
// the next answers. Nothing reaches the network, the credential store or the operating system.
export function criarPonteFalsa({
  sessao = 'nada',
  token = null,
  preparo = PREPARO_DA_PREVIA,
  nome = 'PC-DA-PREVIA',
  portalUrl = PORTAL_DA_PREVIA,
} = {}) {
  const esperar = (ms) => new Promise((pronto) => setTimeout(pronto, ms));
  const ocioso = () => ({ fase: '', baixado: 0, total: 0 });
  // "atualizando" anywhere in the page's query shows an update download under way.
  const atualizando = () => String(globalThis.location?.search ?? '').includes('atualizando');

  const ponte = {
    links: [],
    token,
    preparo: { ...preparo },
    sessao,
    progresso: ocioso(),

    lerToken: async () => ponte.token,
    gravarToken: async (novo) => {
      ponte.token = novo;
      return null;
    },
    apagarToken: async () => {
      ponte.token = null;
      return null;
    },
    nomeDoComputador: async () => nome,
    sessaoArcanemp: async () => ponte.sessao,
    conferirPreparo: async () => ({ ...ponte.preparo }),
    procurarArcanemp: async () => {
      ponte.preparo.arcanemp = true;
      return 'aberto';
    },
    // A second call during a run starts a second run; the fake never answers "ocupado".
    instalarArcanemp: async () => {
      const passo = async (fase, baixado, ms) => {
        ponte.progresso = { fase, baixado, total: TAMANHO_DA_PREVIA };
        await esperar(ms);
      };
      await passo('preparando', TAMANHO_DA_PREVIA, PASSO_FASE_MS);
      for (let i = 1; i <= PASSOS_DO_DOWNLOAD; i++) {
        await passo('baixando', Math.round((TAMANHO_DA_PREVIA * i) / PASSOS_DO_DOWNLOAD), PASSO_DOWNLOAD_MS);
      }
      for (const fase of ['conferindo', 'extraindo', 'abrindo']) await passo(fase, TAMANHO_DA_PREVIA, PASSO_FASE_MS);
      ponte.progresso = ocioso();
      ponte.preparo.arcanemp = true;
      return 'aberto';
    },
    progressoArcanemp: async () => ({ ...ponte.progresso }),
    progressoAtualizacao: async () =>
      atualizando() ? { fase: 'baixando', baixado: 2700000, total: 4300000, versao: '0.4.5' } : ocioso(),
    portalUrl: async () => portalUrl,
    abrirLink: async (url) => {
      ponte.links.push(url);
      console.log('[prévia] abrir link:', url);
      return null;
    },
    minimizar: async () => {
      console.log('[prévia] minimizar');
    },
    fechar: async () => {
      console.log('[prévia] fechar');
    },
  };
  return ponte;
}
