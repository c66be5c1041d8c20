import { test } from 'node:test';
import assert from 'node:assert/strict';
import { escolherAmbiente, criarPintor, criarControle, TELAS_DO_MINUTO } from '../../ui/js/controle.mjs';
import { telaPara, posicaoNaFila, umPorVez } from '../../ui/js/estado.mjs';
import { ERRO_REDE } from '../../ui/js/api.mjs';
import { adiado, esvaziar } from './apoio.mjs';

test('escolherAmbiente', () => {
  const casos = [
    [{ temCasca: true, hostname: 'portal.exemplo' }, 'casca'],
    [{ temCasca: true, hostname: '127.0.0.1' }, 'casca'],
    [{ temCasca: false, hostname: '127.0.0.1' }, 'previa'],
    [{ temCasca: false, hostname: 'localhost' }, 'previa'],
    [{ temCasca: false, hostname: '[::1]' }, 'erro'],
    [{ temCasca: false, hostname: '::1' }, 'erro'],
    [{ temCasca: false, hostname: '127.0.0.2' }, 'erro'],
    [{ temCasca: false, hostname: 'app.localhost' }, 'erro'],
    [{ temCasca: false, hostname: 'localhost.' }, 'erro'],
    [{ temCasca: false, hostname: 'orvelrp.com' }, 'erro'],
    [{ temCasca: false, hostname: '' }, 'erro'],
  ];
  for (const [entrada, esperado] of casos) assert.equal(escolherAmbiente(entrada), esperado, JSON.stringify(entrada));
});

test('the painter writes only when the HTML changes', () => {
  const escritas = [];
  const elemento = {
    set innerHTML(html) {
      escritas.push(html);
    },
  };
  const pintar = criarPintor(elemento);
  assert.equal(pintar('<p>a</p>'), true);
  assert.equal(pintar('<p>a</p>'), false);
  assert.equal(pintar('<p>b</p>'), true);
  assert.equal(pintar('<p>a</p>'), true);
  assert.equal(criarPintor(elemento)(''), true, 'a new painter writes even an empty text once');
  assert.deepEqual(escritas, ['<p>a</p>', '<p>b</p>', '<p>a</p>', '']);
});

test('telaPara and posicaoNaFila', () => {
  const eu = (situacao, extra = {}) => ({ nome: 'Ana', situacao, ...extra });
  const telas = [
    [{ eu: null, preparo: null }, 'entrar'],
    [{ eu: eu('aprovada'), preparo: { visto: false } }, 'preparo'],
    [{ eu: eu('recusada'), preparo: { visto: false } }, 'preparo'],
    [{ eu: eu('aprovada'), preparo: { visto: true } }, 'pronto'],
    [{ eu: eu('aprovada'), preparo: { arcanemp: false } }, 'pronto'],
    [{ eu: eu('sem_carta'), preparo: null }, 'sem_carta'],
    [{ eu: eu('recusada'), preparo: null }, 'recusada'],
    [{ eu: eu('em_analise'), preparo: null }, 'espera'],
    [{ eu: eu('aprovado'), preparo: null }, 'espera'],
    [{ eu: { nome: 'Ana' }, preparo: null }, 'espera'],
  ];
  for (const [entrada, tela] of telas) assert.equal(telaPara(entrada), tela, JSON.stringify(entrada));

  assert.equal(posicaoNaFila(eu('em_analise', { posicao: 7 })), 7);
  for (const posicao of [0, -1, 2.5, '7', undefined]) assert.equal(posicaoNaFila(eu('em_analise', { posicao })), null);
  assert.equal(posicaoNaFila(eu('aprovada', { posicao: 7 })), null);
  assert.equal(posicaoNaFila(null), null);
});

test('umPorVez drops calls while one is in flight and reopens after it settles', async () => {
  let chamadas = 0;
  let atual;
  const guardada = umPorVez(() => {
    chamadas += 1;
    atual = adiado();
    return atual.promessa;
  });
  const primeira = guardada();
  assert.equal(await guardada(), undefined, 'the second call resolves at once to nothing');
  assert.equal(chamadas, 1);
  atual.rejeitar(new Error('falhou'));
  await assert.rejects(primeira, /falhou/);
  const terceira = guardada();
  assert.equal(chamadas, 2, 'the guard reopens after a rejection');
  atual.resolver('ok');
  assert.equal(await terceira, 'ok');
});

// A portal client whose `eu` and `status` answers the test releases one by one.
function apiFalsa() {
  const api = { pedidosEu: [], pedidosStatus: [] };
  api.eu = () => {
    const d = adiado();
    api.pedidosEu.push(d);
    return d.promessa;
  };
  api.status = () => {
    const d = adiado();
    api.pedidosStatus.push(d);
    return d.promessa;
  };
  return api;
}

const perfil = (nome, situacao = 'aprovada') => ({ ok: true, dados: { nome, situacao } });

test('a profile answer that arrives after sign-out changes nothing', async () => {
  const api = apiFalsa();
  let desenhos = 0;
  const c = criarControle({ api, desenhar: () => desenhos++ });
  const sessao = c.comecarSessao({ preparo: null });
  assert.equal(c.telaAtual(), 'carregando');
  c.sessaoAcabou();
  const antes = desenhos;
  api.pedidosEu[0].resolver(perfil('Ana'));
  await sessao;
  assert.equal(desenhos, antes, 'nothing drawn');
  assert.equal(c.estado.eu, null);
  assert.equal(c.estado.aviso, '');
  assert.equal(c.telaAtual(), 'entrar');

  c.aoMudarJogar({ fase: 'erro', erro: 'x' });
  assert.equal(desenhos, antes, 'JOGAR states without a session are dropped');
  assert.deepEqual(c.estado.jogar, { fase: 'livre' });
});

test('sign-out and sign-in during a profile request: the old answer is dropped and the new session asks again', async () => {
  const api = apiFalsa();
  const c = criarControle({ api, desenhar: () => {} });
  const primeira = c.comecarSessao({ preparo: null });
  c.sessaoAcabou();
  const segunda = c.comecarSessao({ preparo: { visto: false } });
  assert.equal(api.pedidosEu.length, 1, 'the second refresh is dropped while the first is in flight');
  api.pedidosEu[0].resolver(perfil('Antigo'));
  await esvaziar();
  assert.equal(api.pedidosEu.length, 2, 'asked again for the new session');
  assert.equal(c.estado.eu, null);
  api.pedidosEu[1].resolver(perfil('Nova'));
  await Promise.all([primeira, segunda]);
  assert.equal(c.estado.eu.nome, 'Nova');
  assert.equal(c.telaAtual(), 'preparo');
});

test('profile failures: the notice on the opening screen, the profile kept on the ready screen', async () => {
  const api = apiFalsa();
  const c = criarControle({ api, desenhar: () => {} });
  const falha = c.comecarSessao({ preparo: null });
  api.pedidosEu[0].resolver({ ok: false, rede: true, erro: ERRO_REDE });
  await falha;
  assert.equal(c.telaAtual(), 'carregando');
  assert.equal(c.estado.aviso, ERRO_REDE);

  // The minute tick retries on the opening screen by itself.
  const tique = c.aCadaMinuto();
  api.pedidosEu[1].resolver(perfil('Ana'));
  await tique;
  assert.equal(c.telaAtual(), 'pronto');
  assert.equal(c.estado.aviso, '');
  assert.equal(c.aCadaMinuto(), undefined, 'no minute refresh on the ready screen');
  assert.ok(!TELAS_DO_MINUTO.includes('pronto'));

  const queda = c.recarregarEu();
  api.pedidosEu[2].resolver({ ok: false, rede: true, erro: ERRO_REDE });
  await queda;
  assert.equal(c.estado.eu.nome, 'Ana');
  assert.equal(c.telaAtual(), 'pronto');
  assert.equal(c.estado.aviso, ERRO_REDE);
});

test('status answers: dropped after a sign-out made during the request, shown after a sign-in', async () => {
  const api = apiFalsa();
  let desenhos = 0;
  const c = criarControle({ api, desenhar: () => desenhos++ });
  assert.deepEqual(c.estado.status, { aberto: false, titulo: 'Servidor fechado', detalhe: '' });
  const aberto = { ok: true, dados: { aberto: true, jogadores: 87, maximo: 128 } };

  const r1 = c.atualizarStatus();
  assert.equal(await c.atualizarStatus(), undefined);
  assert.equal(api.pedidosStatus.length, 1);
  c.sessaoAcabou();
  const antes = desenhos;
  api.pedidosStatus[0].resolver(aberto);
  await r1;
  assert.equal(desenhos, antes);
  assert.equal(c.estado.status.aberto, false);

  const r2 = c.atualizarStatus();
  c.comecarSessao({ preparo: null });
  api.pedidosStatus[1].resolver(aberto);
  await r2;
  assert.deepEqual(c.estado.status, { aberto: true, titulo: 'Servidor aberto', detalhe: '87 de 128 no castelo' });
});
