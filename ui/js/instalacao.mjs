// The ArcaneMP install driver: runs `instalar_arcanemp`, which takes minutes, and polls
// `progresso_arcanemp` for the progress bar meanwhile. The controller reads the record directly.

import { avisarOuvinte } from './estado.mjs';

// Result words the page knows; any other answer ("ocupado" included) counts as "erro".
export const RESULTADOS = Object.freeze(['aberto', 'sem_pacote', 'erro_rede', 'erro_conferencia', 'erro_extrair', 'erro']);
// Phases of a running install; a reading with any other phase (the idle "" included) is skipped.
export const FASES = Object.freeze(['preparando', 'baixando', 'conferindo', 'extraindo', 'abrindo']);
export const INTERVALO_MS = 500;

const eObjeto = (valor) => typeof valor === 'object' && valor !== null && !Array.isArray(valor);
const finito = (valor) => (typeof valor === 'number' && Number.isFinite(valor) ? valor : 0);

// Input record: `ponte` (its `instalarArcanemp` and `progressoArcanemp`), `aoMudar` (called without
// arguments after every change of the record) and optionally the period and the repeating timer.
export function criarInstalacaoArcanemp({
  ponte,
  aoMudar = null,
  intervalo = INTERVALO_MS,
  iniciarTimer = (funcao, ms) => setInterval(funcao, ms),
  pararTimer = (id) => clearInterval(id),
}) {
  const registro = {
    estado: 'parado',
    progresso: { fase: '', baixado: 0, total: 0 },
    resultado: null,
    iniciar,
  };

  function avisar() {
    avisarOuvinte(aoMudar);
  }

  // One reading of the progress. Readings are not serialised: each tick starts its own.
  async function ler() {
    let leitura;
    try {
      leitura = await ponte.progressoArcanemp();
    } catch {
      return;
    }
    if (registro.estado !== 'instalando' || !eObjeto(leitura) || !FASES.includes(leitura.fase)) return;
    registro.progresso = { fase: leitura.fase, baixado: finito(leitura.baixado), total: finito(leitura.total) };
    avisar();
  }

  // Resolves with the result word, or with null at once when an install is already running.
  async function iniciar() {
    if (registro.estado === 'instalando') return null;
    registro.estado = 'instalando';
    registro.resultado = null;
    registro.progresso = { fase: 'preparando', baixado: 0, total: 0 };
    avisar();

    const timer = iniciarTimer(() => {
      ler();
    }, intervalo);
    let resposta;
    try {
      resposta = await ponte.instalarArcanemp();
    } catch {
      resposta = 'erro';
    }
    pararTimer(timer);

    registro.estado = 'fim';
    registro.resultado = RESULTADOS.includes(resposta) ? resposta : 'erro';
    avisar();
    return registro.resultado;
  }

  return registro;
}
