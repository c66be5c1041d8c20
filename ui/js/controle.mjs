// The launcher page's state record and its operations (session start and end, profile and status
// refresh, JOGAR state, current screen), the painter that writes an element only on change, and the
// choice of environment at start. Nothing here reaches for the document: the draw function and the
// element to paint are handed in.

import { telaPara, atualizarEu, umPorVez } from './estado.mjs';
import { textoStatus } from './textos.mjs';

// Screens on which the profile is fetched again every minute.
export const TELAS_DO_MINUTO = Object.freeze(['carregando', 'espera', 'sem_carta', 'recusada']);

// "casca" inside the shell, "previa" served from this machine (exactly 127.0.0.1 or localhost), else "erro".
export function escolherAmbiente({ temCasca = false, hostname = '' } = {}) {
  if (temCasca === true) return 'casca';
  if (hostname === '127.0.0.1' || hostname === 'localhost') return 'previa';
  return 'erro';
}

// A painter for `elemento`: writes the HTML only when it differs from the last text written, and answers
// whether it wrote.
export function criarPintor(elemento) {
  let ultimo = null;
  return (html) => {
    if (ultimo !== null && html === ultimo) return false;
    ultimo = html;
    elemento.innerHTML = html;
    return true;
  };
}

// `api`: the portal client (its `eu` and `status`); `desenhar`: called without arguments after each change.
export function criarControle({ api, desenhar }) {
  const estado = {
    abrindo: true,
    temToken: false,
    eu: null,
    preparo: null,
    status: textoStatus(null),
    login: { fase: 'inicio' },
    jogar: { fase: 'livre' },
    aviso: '',
  };
  // `sessao` rises at every start and end of a session; `saidas` only at the end of one. A profile answer
  // counts only for the session it was asked in; a status answer unless a sign-out came meanwhile.
  let sessao = 0;
  let saidas = 0;

  const recarregarEu = umPorVez(async () => {
    for (;;) {
      const pedida = sessao;
      const resposta = await atualizarEu({ api, atual: estado.eu });
      if (sessao !== pedida) {
        if (estado.temToken) continue; // a new session began: ask again for it
        return; // the session ended: drop the answer
      }
      if (resposta.eu) {
        estado.eu = resposta.eu;
        estado.aviso = resposta.erro ?? '';
      } else if (estado.temToken && resposta.erro) {
        estado.aviso = resposta.erro;
      }
      desenhar();
      return;
    }
  });

  const atualizarStatus = umPorVez(async () => {
    const pedida = saidas;
    const resultado = await api.status();
    if (saidas !== pedida) return;
    estado.status = textoStatus(resultado);
    desenhar();
  });

  function telaAtual() {
    if (estado.abrindo) return 'carregando';
    if (!estado.eu && estado.temToken) return 'carregando';
    return telaPara({ eu: estado.eu, preparo: estado.preparo });
  }

  async function comecarSessao({ preparo = null } = {}) {
    sessao += 1;
    Object.assign(estado, {
      abrindo: false,
      temToken: true,
      eu: null,
      aviso: '',
      login: { fase: 'inicio' },
      jogar: { fase: 'livre' },
      preparo,
    });
    desenhar();
    await recarregarEu();
  }

  function sessaoAcabou() {
    sessao += 1;
    saidas += 1;
    Object.assign(estado, {
      abrindo: false,
      temToken: false,
      eu: null,
      preparo: null,
      aviso: '',
      jogar: { fase: 'livre' },
      login: { fase: 'inicio' },
    });
    desenhar();
  }

  function semSessao() {
    estado.abrindo = false;
    desenhar();
  }

  function aoMudarJogar(jogar) {
    if (!estado.temToken) return;
    estado.jogar = jogar;
    desenhar();
  }

  function aCadaMinuto() {
    if (estado.temToken && TELAS_DO_MINUTO.includes(telaAtual())) return recarregarEu();
    return undefined;
  }

  return {
    estado,
    comecarSessao,
    sessaoAcabou,
    semSessao,
    recarregarEu,
    atualizarStatus,
    aoMudarJogar,
    telaAtual,
    aCadaMinuto,
  };
}
