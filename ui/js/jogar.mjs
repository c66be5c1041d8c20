// The JOGAR driver: asks the portal for a join pass, hands the join link to the launcher and keeps the
// button locked meanwhile. One flow at a time; each state goes to the listener `aoMudar`.

import { ERRO_PONTE } from './api.mjs';
import { avisarOuvinte } from './estado.mjs';

// How long the button stays locked after the join link was handed over.
export const TEMPO_ABRINDO_MS = 8000;

export const ERRO_ABRIR = 'Não foi possível abrir o ArcaneMP. Confira se ele está instalado e tente de novo.';
export const ERRO_SEM_LINK = 'O portal não mandou o link do jogo. Tente de novo em instantes.';

const eObjeto = (valor) => typeof valor === 'object' && valor !== null && !Array.isArray(valor);

// Input record: `api` (its `passe`), `ponte` (its `abrirLink`), `relogio` (its `esperar`) and optionally
// `aoMudar`, which may also be replaced later on the returned object.
export function criarJogar({ api, ponte, relogio, aoMudar = null }) {
  let ocupado = false;
  const maquina = { aoMudar, clicar };

  function informar(estado) {
    avisarOuvinte(maquina.aoMudar, estado);
  }

  // Resolves when the whole flow has ended: after the lock, or after an error. A click while a flow runs
  // is ignored.
  async function clicar() {
    if (ocupado) return;
    ocupado = true;
    try {
      informar({ fase: 'pedindo' });
      const resultado = await api.passe();
      if (!resultado || resultado.ok !== true) {
        informar({ fase: 'erro', erro: resultado?.erro ?? ERRO_PONTE });
        return;
      }
      const link = eObjeto(resultado.dados) ? resultado.dados.link : undefined;
      if (typeof link !== 'string' || link === '') {
        informar({ fase: 'erro', erro: ERRO_SEM_LINK });
        return;
      }
      try {
        await ponte.abrirLink(link);
      } catch {
        informar({ fase: 'erro', erro: ERRO_ABRIR });
        return;
      }
      informar({ fase: 'abrindo' });
      await relogio.esperar(TEMPO_ABRINDO_MS);
      informar({ fase: 'livre' });
    } catch {
      // Never the exception's own text.
      informar({ fase: 'erro', erro: ERRO_PONTE });
    } finally {
      ocupado = false;
    }
  }

  return maquina;
}
