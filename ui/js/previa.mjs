// The browser preview: every screen of the launcher page in an ordinary browser served from this
// machine, against the fake bridge and a fake portal, one scenario per query parameter "cenario". Loaded
// only outside the shell; nothing here reaches the network.

import { criarPonteFalsa } from './ponte.mjs';

export const CENARIOS = Object.freeze(['entrar', 'preparo', 'pronto', 'espera', 'sem_carta', 'recusada', 'fechado']);

const TOKEN_DA_PREVIA = 'chave-de-ensaio';
const ATRASO_MS = 250;
// Game found through Epic only, ArcaneMP missing.
const PREPARO_SEM_ARCANEMP = Object.freeze({ jogo: true, steam: false, epic: true, arcanemp: false });
const SITUACAO = Object.freeze({ espera: 'em_analise', sem_carta: 'sem_carta', recusada: 'recusada' });
const POSICAO = 7;
const DIA_MS = 86400000;
const MINUTO_MS = 60000;

const esperar = (ms) => new Promise((pronto) => setTimeout(pronto, ms));

function resposta(status, corpo) {
  return new Response(JSON.stringify(corpo), { status, headers: { 'Content-Type': 'application/json' } });
}

// The fake portal: a fetch that answers the launcher API's routes for the scenario after 250 ms. It
// ignores the method, the headers and the body.
function criarPortalFalso(cenario, ponte) {
  const situacao = SITUACAO[cenario] ?? 'aprovada';
  let pedidosDeToken = 0;

  return async function fetchDaPrevia(endereco) {
    const url = new URL(typeof endereco === 'string' ? endereco : String(endereco?.url ?? endereco));
    const rota = url.pathname.replace('/api/launcher/', '');
    await esperar(ATRASO_MS);
    switch (rota) {
      case 'status':
        return resposta(200, cenario === 'fechado' ? { aberto: false, jogadores: 0, maximo: 128 } : { aberto: true, jogadores: 87, maximo: 128 });
      case 'eu': {
        const eu = { nome: 'Aurelia Vance', avatar: null, situacao, podeJogar: situacao === 'aprovada' };
        if (situacao === 'em_analise') eu.posicao = POSICAO;
        return resposta(200, eu);
      }
      case 'aparelho': {
        pedidosDeToken = 0;
        const base = String(await ponte.portalUrl()).replace(/\/+$/, '');
        return resposta(200, {
          device_code: 'zq-simula',
          user_code: 'KMRT-8061',
          verification_uri: `${base}/aparelho`,
          expires_in: 600,
          interval: 3,
        });
      }
      case 'token':
        pedidosDeToken += 1;
        if (pedidosDeToken <= 2) {
          return resposta(400, { erro: 'Aguardando a autorização.', codigo: 'authorization_pending', intervalo: 3 });
        }
        return resposta(200, { token: TOKEN_DA_PREVIA, expiraEm: Date.now() + DIA_MS });
      case 'passe':
        if (cenario === 'fechado') return resposta(503, { erro: 'O servidor está fechado agora.' });
        return resposta(200, {
          link: `arcanemp://127.0.0.1:27015?ticket=ensaio-${Math.random().toString(36).slice(2, 8)}`,
          expiraEm: Date.now() + MINUTO_MS,
        });
      case 'sair':
        return resposta(200, { ok: true });
      default:
        return resposta(404, { erro: 'Rota desconhecida na prévia.' });
    }
  };
}

// The environment of the preview for a scenario word (a missing or unlisted one counts as "pronto"):
// the fake bridge with the scenario's token and preparation and the query's "sessao", and the fake portal.
export function montarPrevia(cenario) {
  const nome = CENARIOS.includes(cenario) ? cenario : 'pronto';
  const consulta = new URLSearchParams(globalThis.location?.search ?? '');
  const ponte = criarPonteFalsa({
    sessao: consulta.get('sessao') || 'nada',
    token: nome === 'entrar' ? null : TOKEN_DA_PREVIA,
    preparo: nome === 'preparo' ? PREPARO_SEM_ARCANEMP : undefined,
  });
  return { ponte, fetch: criarPortalFalso(nome, ponte) };
}
