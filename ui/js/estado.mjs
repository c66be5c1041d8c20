// Pure helpers behind the launcher page's state: the screen decision, the queue position, the reading
// of one profile answer, the one-call-at-a-time guard and the call to a state listener.

const eObjeto = (valor) => typeof valor === 'object' && valor !== null;

// The screen for a known session state: "entrar", "preparo", "pronto", "sem_carta", "recusada" or "espera".
export function telaPara({ eu, preparo } = {}) {
  if (!eObjeto(eu)) return 'entrar';
  if (eObjeto(preparo) && preparo.visto === false) return 'preparo';
  switch (eu.situacao) {
    case 'aprovada':
      return 'pronto';
    case 'sem_carta':
      return 'sem_carta';
    case 'recusada':
      return 'recusada';
    default:
      // Every value the page does not list waits: no unlisted state releases JOGAR.
      return 'espera';
  }
}

// The place in the review queue while the application is under analysis; null otherwise.
export function posicaoNaFila(eu) {
  if (!eObjeto(eu) || eu.situacao !== 'em_analise') return null;
  return Number.isInteger(eu.posicao) && eu.posicao > 0 ? eu.posicao : null;
}

// One profile request, read as { eu, erro }. A refused token drops the profile; any other failure keeps
// the one shown now (`atual`) and only reports the message.
export async function atualizarEu({ api, atual = null }) {
  const resultado = await api.eu();
  if (resultado.ok) return { eu: resultado.dados, erro: null };
  if (resultado.status === 401) return { eu: null, erro: resultado.erro };
  return { eu: atual ?? null, erro: resultado.erro };
}

// Wraps an asynchronous function so that at most one call runs at a time. A call made while one is in
// flight does not run, is not queued, and resolves at once to nothing.
export function umPorVez(funcao) {
  let emCurso = false;
  return async function (...argumentos) {
    if (emCurso) return undefined;
    emCurso = true;
    try {
      return await funcao.apply(this, argumentos);
    } finally {
      emCurso = false;
    }
  };
}

// Calls a state listener, when there is one, with these arguments. A failing listener never stops the
// flow that reports to it.
export function avisarOuvinte(ouvinte, ...argumentos) {
  if (typeof ouvinte !== 'function') return;
  try {
    ouvinte(...argumentos);
  } catch {
    // Ignored on purpose.
  }
}
