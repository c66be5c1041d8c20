import { test } from 'node:test';
import assert from 'node:assert/strict';
import { criarPonte, FUNCOES_DA_PONTE } from '../../ui/js/ponte.mjs';

function invokeGravado(resposta = 'ok') {
  const chamadas = [];
  const invoke = (...argumentos) => {
    chamadas.push(argumentos);
    return Promise.resolve(resposta);
  };
  return { invoke, chamadas };
}

test('each of the fourteen functions invokes its command with the exact name and argument object', async () => {
  const casos = [
    ['lerToken', [], ['token_ler']],
    ['gravarToken', ['abc'], ['token_gravar', { token: 'abc' }]],
    ['apagarToken', [], ['token_apagar']],
    ['nomeDoComputador', [], ['nome_do_computador']],
    ['conferirPreparo', [], ['conferir_preparo']],
    ['procurarArcanemp', [], ['procurar_arcanemp']],
    ['instalarArcanemp', [], ['instalar_arcanemp']],
    ['progressoArcanemp', [], ['progresso_arcanemp']],
    ['portalUrl', [], ['portal_url']],
    ['abrirLink', [''], ['abrir_link', { url: '' }]],
    ['sessaoArcanemp', [], ['sessao_arcanemp']],
    ['progressoAtualizacao', [], ['progresso_atualizacao']],
  ];
  const ponte = criarPonte(invokeGravado().invoke, null);
  assert.deepEqual(Object.keys(ponte).sort(), [...FUNCOES_DA_PONTE].sort());
  assert.equal(FUNCOES_DA_PONTE.length, 14);

  for (const [funcao, argumentos, esperado] of casos) {
    const { invoke, chamadas } = invokeGravado({ resposta: funcao });
    const resposta = await criarPonte(invoke)[funcao](...argumentos);
    // A command without arguments gets the name alone, not an undefined second argument.
    assert.deepEqual(chamadas, [esperado], funcao);
    assert.deepEqual(resposta, { resposta: funcao }, `${funcao} passes the answer through`);
  }
});

test('rejections pass through unchanged, also when invoke throws at once', async () => {
  const erro = new Error('Command token_ler not allowed by ACL');
  await assert.rejects(criarPonte(() => Promise.reject(erro)).lerToken(), (e) => e === erro);
  const ponte = criarPonte(() => {
    throw erro;
  });
  const promessa = ponte.abrirLink('x');
  assert.ok(promessa instanceof Promise);
  await assert.rejects(promessa, (e) => e === erro);
});

test('minimizar and fechar use the window handle, and do nothing without one', async () => {
  const feitas = [];
  const janela = { minimize: async () => feitas.push('min'), close: async () => feitas.push('close') };
  const { invoke, chamadas } = invokeGravado();
  const ponte = criarPonte(invoke, janela);
  assert.equal(await ponte.minimizar(), undefined);
  assert.equal(await ponte.fechar(), undefined);
  assert.deepEqual(feitas, ['min', 'close']);
  assert.deepEqual(chamadas, [], 'window operations invoke no command');

  for (const semJanela of [null, undefined, {}]) {
    const p = criarPonte(invoke, semJanela);
    assert.equal(await p.minimizar(), undefined);
    assert.equal(await p.fechar(), undefined);
  }

  const recusa = new Error('recusado');
  await assert.rejects(criarPonte(invoke, { close: () => Promise.reject(recusa) }).fechar(), (e) => e === recusa);
});
