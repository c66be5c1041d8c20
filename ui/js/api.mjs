// The launcher page's client of the portal's launcher API. Every operation goes through `chamar`, which
// adds the sign-in token, the JSON body, one timeout over the whole call and the reaction to a refused
// token, and always gives a result record: no operation throws or rejects. The client keeps no token of
// its own; it reads the stored one through the bridge before every authorised call.

export const TIMEOUT_MS = 15000;

export const ERRO_REDE = 'Sem conexão com o portal do Orvel RP. Confira sua internet.';
export const ERRO_RESPOSTA = 'O portal do Orvel RP respondeu de um jeito inesperado. Tente de novo em instantes.';
export const ERRO_PONTE = 'Não foi possível falar com o Windows. Feche e abra o launcher de novo.';
export const ERRO_SEM_TOKEN = 'Entre com o Discord para continuar.';

const eObjeto = (valor) => typeof valor === 'object' && valor !== null && !Array.isArray(valor);

function agendarPadrao(funcao, ms) {
  const id = setTimeout(funcao, ms);
  return () => clearTimeout(id);
}

// Input record: `base` (portal base URL), `fetch`, `ponte` (its `lerToken` and `apagarToken`), and
// optionally `aoSair` (ends the session), `agendar` (the timer) and `timeoutMs`.
export function criarApi({ base = '', fetch, ponte, aoSair, agendar = agendarPadrao, timeoutMs = TIMEOUT_MS }) {
  const raiz = String(base ?? '').replace(/\/+$/, '');

  function sair() {
    try {
      const retorno = typeof aoSair === 'function' ? aoSair() : undefined;
      if (retorno && typeof retorno.then === 'function') retorno.then(undefined, () => {});
    } catch {
      // The listener's failure never reaches the call.
    }
  }

  async function apagar() {
    try {
      await ponte.apagarToken();
    } catch {
      // A failed erasure ends the session all the same.
    }
  }

  // Sends one request and reads its body, both within the one timeout. Gives { resposta, dados } or
  // null when no answer came in time; `dados` is undefined when the body is empty or not JSON.
  async function enviar(endereco, opcoes) {
    const abortar = new AbortController();
    let cancelar;
    const prazo = new Promise((_, rejeitar) => {
      cancelar = agendar(() => {
        abortar.abort();
        rejeitar(new Error('tempo esgotado'));
      }, timeoutMs);
    });
    prazo.catch(() => {});
    try {
      const resposta = await Promise.race([fetch(endereco, { ...opcoes, signal: abortar.signal }), prazo]);
      const texto = await Promise.race([resposta.text(), prazo]);
      let dados;
      try {
        dados = JSON.parse(texto);
      } catch {
        dados = undefined;
      }
      return { resposta, dados };
    } catch {
      return null;
    } finally {
      if (typeof cancelar === 'function') cancelar();
    }
  }

  async function chamar({ metodo, rota, corpo, bearer = false }) {
    const cabecalhos = {};
    let enviado = null;
    if (bearer) {
      try {
        enviado = await ponte.lerToken();
      } catch {
        return { ok: false, erro: ERRO_PONTE };
      }
      if (enviado === null || enviado === undefined || enviado === '') {
        sair();
        return { ok: false, status: 401, erro: ERRO_SEM_TOKEN };
      }
      cabecalhos.Authorization = `Bearer ${enviado}`;
    }
    const opcoes = { method: metodo, headers: cabecalhos };
    if (corpo !== undefined) {
      cabecalhos['Content-Type'] = 'application/json';
      opcoes.body = JSON.stringify(corpo);
    }

    const recebido = await enviar(`${raiz}/api/launcher/${rota}`, opcoes);
    if (recebido === null) return { ok: false, rede: true, erro: ERRO_REDE };
    const { resposta, dados } = recebido;
    const status = resposta.status;

    if (bearer && status === 401) {
      // The 401 belongs to the token sent. When a newer sign-in stored another token meanwhile, it
      // erases nothing and signs nobody out.
      let mesmo;
      try {
        mesmo = (await ponte.lerToken()) === enviado;
      } catch {
        mesmo = true;
      }
      if (mesmo) {
        await apagar();
        sair();
      }
    }

    if (status >= 200 && status <= 299) {
      return eObjeto(dados) ? { ok: true, dados } : { ok: false, status, erro: ERRO_RESPOSTA };
    }
    const falha = { ok: false, status, erro: ERRO_RESPOSTA };
    if (eObjeto(dados)) {
      if (typeof dados.erro === 'string' && dados.erro !== '') falha.erro = dados.erro;
      if (typeof dados.codigo === 'string') falha.codigo = dados.codigo;
      if (typeof dados.intervalo === 'number') falha.intervalo = dados.intervalo;
    }
    return falha;
  }

  return {
    pedirCodigo: (nome) =>
      chamar({ metodo: 'POST', rota: 'aparelho', corpo: typeof nome === 'string' && nome !== '' ? { aparelho: nome } : {} }),
    pegarToken: (deviceCode) => chamar({ metodo: 'POST', rota: 'token', corpo: { device_code: deviceCode } }),
    status: () => chamar({ metodo: 'GET', rota: 'status' }),
    eu: () => chamar({ metodo: 'GET', rota: 'eu', bearer: true }),
    passe: () => chamar({ metodo: 'POST', rota: 'passe', bearer: true }),
    sair: async () => {
      const resultado = await chamar({ metodo: 'POST', rota: 'sair', bearer: true });
      await apagar();
      return resultado;
    },
  };
}
