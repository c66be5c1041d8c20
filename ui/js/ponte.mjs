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
