// Device-code sign-in (the field names of RFC 8628): asks the portal for a code, opens the portal's
// verification page in the browser, and asks for the token at an interval until the player authorised,
// the code expired or the portal refused. Each step is reported as a state to the listener `aoMudar`; no
// state carries the token, which only passes through here on its way to the credential store.

import { ERRO_PONTE } from './api.mjs';
import { avisarOuvinte } from './estado.mjs';

export const AVISO_NAVEGADOR = 'Não conseguimos abrir o navegador. Abra o endereço abaixo e digite o código.';
export const ERRO_VENCEU = 'O código venceu. Clique em Entrar com Discord para pedir outro.';
export const ERRO_INESPERADO = 'Não foi possível concluir a entrada. Tente de novo.';

export const EXPIRA_PADRAO_S = 600;
export const INTERVALO_PADRAO_S = 5;
export const AUMENTO_SLOW_DOWN_S = 5;
// The longest delay a page timer takes; a longer one would fire at once and poll in a tight loop.
export const ESPERA_MAXIMA_MS = 2 ** 31 - 1;

const eObjeto = (valor) => typeof valor === 'object' && valor !== null && !Array.isArray(valor);

// A number, or a text holding one; anything else NaN.
function numero(valor) {
  if (typeof valor === 'number') return valor;
  if (typeof valor === 'string' && valor.trim() !== '') return Number(valor);
  return NaN;
}

// Seconds from the portal: a finite number above 0, else the default.
function segundos(valor, padrao) {
  const n = numero(valor);
  return Number.isFinite(n) && n > 0 ? n : padrao;
}

// Input record: `api` (`pedirCodigo`, `pegarToken`), `ponte` (`nomeDoComputador`, `abrirLink`,
// `gravarToken`), `relogio` (`agora`, `esperar`) and optionally `aoMudar`.
export function criarLogin({ api, ponte, relogio, aoMudar = null }) {
  // `rodada` rises at every start and cancel: an attempt is alive while it still holds its value.
  // `geracao` rises only at a start: it tells a cancelled attempt from one replaced by a newer sign-in.
  let rodada = 0;
  let geracao = 0;

  const maquina = { aoMudar, iniciar, cancelar };

  function informar(estado) {
    avisarOuvinte(maquina.aoMudar, estado);
  }

  async function iniciar() {
    const minhaRodada = ++rodada;
    const minhaGeracao = ++geracao;
    const viva = () => rodada === minhaRodada;
    try {
      informar({ fase: 'pedindo' });
      const nome = await ponte.nomeDoComputador();
      const pedido = await api.pedirCodigo(nome);
      if (!viva()) return;
      if (!pedido.ok) {
        informar({ fase: 'erro', erro: pedido.erro });
        return;
      }
      const dados = pedido.dados;
      if (!eObjeto(dados)) {
        informar({ fase: 'erro', erro: ERRO_INESPERADO });
        return;
      }

      const deviceCode = dados.device_code;
      const expiraEm = relogio.agora() + segundos(dados.expires_in, EXPIRA_PADRAO_S) * 1000;
      let intervaloMs = segundos(dados.interval, INTERVALO_PADRAO_S) * 1000;
      const esperando = {
        fase: 'esperando',
        userCode: dados.user_code,
        verificationUri: dados.verification_uri,
        expiraEm,
      };
      informar({ ...esperando });

      try {
        await ponte.abrirLink(dados.verification_uri);
      } catch {
        // The player opens the address by hand; the attempt goes on.
        if (viva()) informar({ ...esperando, aviso: AVISO_NAVEGADOR });
      }
      if (!viva()) return;

      for (;;) {
        await relogio.esperar(Math.min(intervaloMs, ESPERA_MAXIMA_MS));
        if (!viva()) return;
        if (relogio.agora() >= expiraEm) {
          informar({ fase: 'erro', erro: ERRO_VENCEU });
          return;
        }
        const resposta = await api.pegarToken(deviceCode);
        if (!viva()) return;

        if (resposta.ok) {
          const token = eObjeto(resposta.dados) ? resposta.dados.token : undefined;
          if (typeof token !== 'string' || token === '') {
            informar({ fase: 'erro', erro: ERRO_INESPERADO });
            return;
          }
          await ponte.gravarToken(token);
          // The token is stored, so the sign-in counts even when cancelled meanwhile; not when replaced.
          if (geracao === minhaGeracao) informar({ fase: 'pronto' });
          return;
        }
        // No answer, too many requests or a server failure: ask again, whatever code came with it.
        if (resposta.rede || resposta.status === 429 || resposta.status >= 500) continue;
        if (resposta.codigo === 'authorization_pending') continue;
        if (resposta.codigo === 'slow_down') {
          intervaloMs += AUMENTO_SLOW_DOWN_S * 1000;
          continue;
        }
        informar({ fase: 'erro', erro: resposta.erro });
        return;
      }
    } catch {
      if (viva()) informar({ fase: 'erro', erro: ERRO_PONTE });
    }
  }

  function cancelar() {
    rodada += 1;
    informar({ fase: 'inicio' });
  }

  return maquina;
}
