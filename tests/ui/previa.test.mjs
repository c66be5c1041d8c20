import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { criarPonteFalsa, FUNCOES_DA_PONTE } from '../../ui/js/ponte.mjs';
import { montarPrevia, CENARIOS } from '../../ui/js/previa.mjs';

const esvaziar = () => new Promise((pronto) => setImmediate(pronto));

test('the fake bridge offers the fourteen functions, keeps its state in public members and never rejects', async () => {
  const ponte = criarPonteFalsa();
  for (const nome of FUNCOES_DA_PONTE) assert.equal(typeof ponte[nome], 'function', nome);
  assert.equal(await ponte.lerToken(), null);
  await ponte.gravarToken('abc');
  assert.equal(await ponte.lerToken(), 'abc');
  await ponte.apagarToken();
  assert.equal(ponte.token, null);
  assert.deepEqual(await ponte.conferirPreparo(), { jogo: true, steam: true, epic: false, arcanemp: true });
  ponte.sessao = 'jogo';
  assert.equal(await ponte.sessaoArcanemp(), 'jogo');
  assert.equal(await ponte.nomeDoComputador(), 'PC-DA-PREVIA');
  assert.match(await ponte.portalUrl(), /^https:\/\/[a-z.]+$/);

  const registro = mock.method(console, 'log', () => {});
  await ponte.abrirLink('');
  await ponte.minimizar();
  assert.deepEqual(ponte.links, ['']);
  assert.deepEqual(registro.mock.calls.map((c) => c.arguments), [['[prévia] abrir link:', ''], ['[prévia] minimizar']]);
  registro.mock.restore();

  // The option record is copied: changing the bridge's record leaves the caller's alone.
  const preparo = { jogo: false, steam: false, epic: false, arcanemp: false };
  const outra = criarPonteFalsa({ preparo });
  assert.equal(await outra.procurarArcanemp(), 'aberto');
  assert.equal(outra.preparo.arcanemp, true);
  assert.equal(preparo.arcanemp, false);
});

test('the install simulation walks the five phases in about 4.4 s and ends with ArcaneMP present', async (t) => {
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => mock.timers.reset());
  const ponte = criarPonteFalsa({ preparo: { jogo: true, steam: false, epic: true, arcanemp: false } });
  const vistas = [];
  let resposta;
  ponte.instalarArcanemp().then((r) => (resposta = r));
  for (let ms = 0; ms < 4400; ms += 100) {
    await esvaziar();
    vistas.push({ ...(await ponte.progressoArcanemp()) });
    mock.timers.tick(100);
  }
  await esvaziar();
  const fases = vistas.map((v) => v.fase).filter((f, i, todas) => f !== todas[i - 1]);
  assert.deepEqual(fases, ['preparando', 'baixando', 'conferindo', 'extraindo', 'abrindo']);
  const baixados = [...new Set(vistas.filter((v) => v.fase === 'baixando').map((v) => v.baixado))];
  assert.deepEqual(baixados, [1, 2, 3, 4, 5, 6, 7, 8].map((i) => Math.round((446967304 * i) / 8)));
  assert.equal(resposta, 'aberto');
  assert.deepEqual(await ponte.progressoArcanemp(), { fase: '', baixado: 0, total: 0 });
  assert.equal(ponte.preparo.arcanemp, true);
});

test('the update progress shows a download only with "atualizando" in the query', async (t) => {
  const ponte = criarPonteFalsa();
  assert.deepEqual(await ponte.progressoAtualizacao(), { fase: '', baixado: 0, total: 0 });
  globalThis.location = { search: '?cenario=pronto&atualizando' };
  t.after(() => delete globalThis.location);
  assert.deepEqual(await ponte.progressoAtualizacao(), { fase: 'baixando', baixado: 2700000, total: 4300000, versao: '0.4.5' });
});

test('the fake portal answers each route for the scenario; the token comes at the third request after each code', async (t) => {
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => mock.timers.reset());
  const pedir = async (fetch, rota) => {
    const promessa = fetch(`https://portal.orvelrp.invalid/api/launcher/${rota}`, { method: 'POST' });
    await esvaziar();
    mock.timers.tick(250);
    const r = await promessa;
    return [r.status, r.headers.get('Content-Type'), await r.json()];
  };

  assert.deepEqual(CENARIOS, ['entrar', 'preparo', 'pronto', 'espera', 'sem_carta', 'recusada', 'fechado']);
  const entrar = montarPrevia('entrar');
  assert.equal(await entrar.ponte.lerToken(), null);
  for (let rodada = 0; rodada < 2; rodada++) {
    const [, tipo, codigo] = await pedir(entrar.fetch, 'aparelho');
    assert.equal(tipo, 'application/json');
    assert.equal(codigo.user_code, 'KMRT-8061');
    assert.equal(codigo.verification_uri, `${await entrar.ponte.portalUrl()}/aparelho`);
    for (let i = 0; i < 2; i++) {
      const [status, , corpo] = await pedir(entrar.fetch, 'token');
      assert.deepEqual([status, corpo.codigo, corpo.intervalo], [400, 'authorization_pending', 3]);
    }
    const [status, , corpo] = await pedir(entrar.fetch, 'token');
    assert.deepEqual([status, corpo.token], [200, 'chave-de-ensaio']);
  }

  const espera = montarPrevia('espera');
  assert.equal(await espera.ponte.lerToken(), 'chave-de-ensaio');
  assert.deepEqual((await pedir(espera.fetch, 'eu'))[2], { nome: 'Aurelia Vance', avatar: null, situacao: 'em_analise', podeJogar: false, posicao: 7 });
  assert.deepEqual((await pedir(espera.fetch, 'nada'))[2], { erro: 'Rota desconhecida na prévia.' });

  const fechado = montarPrevia('fechado');
  assert.deepEqual((await pedir(fechado.fetch, 'status'))[2], { aberto: false, jogadores: 0, maximo: 128 });
  assert.deepEqual(await pedir(fechado.fetch, 'passe'), [503, 'application/json', { erro: 'O servidor está fechado agora.' }]);

  const pronto = montarPrevia('talvez');
  const [, , passe] = await pedir(pronto.fetch, 'passe');
  assert.match(passe.link, /^arcanemp:\/\/127\.0\.0\.1:27015\?ticket=[A-Za-z0-9_-]+$/);
  assert.deepEqual((await pedir(pronto.fetch, 'eu'))[2].situacao, 'aprovada');
  assert.deepEqual(await montarPrevia('preparo').ponte.conferirPreparo(), { jogo: true, steam: false, epic: true, arcanemp: false });
});
