import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { criarInstalacaoArcanemp, INTERVALO_MS } from '../../ui/js/instalacao.mjs';
import { adiado, esvaziar } from './apoio.mjs';

// A bridge whose install answers when the test says so, and whose progress readings each answer when
// the test says so.
function ponteFalsa() {
  const instalacoes = [];
  const leituras = [];
  return {
    instalacoes,
    leituras,
    instalarArcanemp() {
      const fim = adiado();
      instalacoes.push(fim);
      return fim.promessa;
    },
    progressoArcanemp() {
      const leitura = adiado();
      leituras.push(leitura);
      return leitura.promessa;
    },
  };
}

function montar() {
  mock.timers.enable({ apis: ['setInterval'] });
  const ponte = ponteFalsa();
  const mudancas = [];
  const instalacao = criarInstalacaoArcanemp({
    ponte,
    aoMudar: () => mudancas.push({ estado: instalacao.estado, progresso: { ...instalacao.progresso }, resultado: instalacao.resultado }),
  });
  return { ponte, instalacao, mudancas };
}

test('an install polls every 500 ms, keeps readings of known phases only, and stops polling at the answer', async (t) => {
  t.after(() => mock.timers.reset());
  const { ponte, instalacao, mudancas } = montar();
  assert.equal(instalacao.estado, 'parado');
  assert.deepEqual(instalacao.progresso, { fase: '', baixado: 0, total: 0 });

  const fim = instalacao.iniciar();
  assert.equal(instalacao.estado, 'instalando');
  assert.deepEqual(instalacao.progresso, { fase: 'preparando', baixado: 0, total: 0 });
  assert.equal(ponte.leituras.length, 0, 'the first reading comes one full period later');

  mock.timers.tick(INTERVALO_MS - 1);
  assert.equal(ponte.leituras.length, 0);
  mock.timers.tick(1);
  assert.equal(ponte.leituras.length, 1);
  mock.timers.tick(INTERVALO_MS); // readings are not serialised: a second one while the first is pending
  assert.equal(ponte.leituras.length, 2);

  ponte.leituras[1].resolver({ fase: 'baixando', baixado: 1048576, total: 4194304 });
  await esvaziar();
  assert.deepEqual(instalacao.progresso, { fase: 'baixando', baixado: 1048576, total: 4194304 });

  // Skipped: an unknown phase, the idle record (reset just before the answer), a failed reading.
  const antes = mudancas.length;
  ponte.leituras[0].resolver({ fase: 'baixando-rapido', baixado: 9, total: 9 });
  mock.timers.tick(INTERVALO_MS);
  ponte.leituras[2].resolver({ fase: '', baixado: 0, total: 0 });
  mock.timers.tick(INTERVALO_MS);
  ponte.leituras[3].rejeitar(new Error('sem resposta'));
  mock.timers.tick(INTERVALO_MS);
  ponte.leituras[4].resolver(null);
  await esvaziar();
  assert.equal(mudancas.length, antes);
  assert.deepEqual(instalacao.progresso, { fase: 'baixando', baixado: 1048576, total: 4194304 });

  // Numbers that are not finite count as 0.
  mock.timers.tick(INTERVALO_MS);
  ponte.leituras[5].resolver({ fase: 'extraindo', baixado: 'muito', total: Infinity });
  await esvaziar();
  assert.deepEqual(instalacao.progresso, { fase: 'extraindo', baixado: 0, total: 0 });

  mock.timers.tick(INTERVALO_MS);
  const pendente = ponte.leituras[6];
  ponte.instalacoes[0].resolver('aberto');
  assert.equal(await fim, 'aberto');
  assert.equal(instalacao.estado, 'fim');
  assert.equal(instalacao.resultado, 'aberto');

  // A reading that answers after the result is ignored, and no more readings start.
  pendente.resolver({ fase: 'abrindo', baixado: 1, total: 1 });
  await esvaziar();
  assert.deepEqual(instalacao.progresso, { fase: 'extraindo', baixado: 0, total: 0 });
  const lidas = ponte.leituras.length;
  mock.timers.tick(INTERVALO_MS * 10);
  assert.equal(ponte.leituras.length, lidas);
});

test('answers outside the result words, "ocupado" included, and a failed call end in "erro"', async (t) => {
  t.after(() => mock.timers.reset());
  const casos = [
    ['ocupado', 'erro'],
    ['talvez', 'erro'],
    [null, 'erro'],
    ['sem_pacote', 'sem_pacote'],
    ['erro_rede', 'erro_rede'],
    ['erro_conferencia', 'erro_conferencia'],
    ['erro_extrair', 'erro_extrair'],
  ];
  for (const [resposta, esperado] of casos) {
    const { ponte, instalacao } = montar();
    const fim = instalacao.iniciar();
    ponte.instalacoes[0].resolver(resposta);
    assert.equal(await fim, esperado, String(resposta));
    mock.timers.reset();
  }
  const { ponte, instalacao } = montar();
  const fim = instalacao.iniciar();
  ponte.instalacoes[0].rejeitar(new Error('Command instalar_arcanemp not allowed'));
  assert.equal(await fim, 'erro');
});

test('one install at a time; a later start runs again and never returns to "parado"', async (t) => {
  t.after(() => mock.timers.reset());
  const { ponte, instalacao } = montar();
  const primeira = instalacao.iniciar();
  assert.equal(await instalacao.iniciar(), null, 'a start during an install resolves with null at once');
  assert.equal(ponte.instalacoes.length, 1);
  ponte.instalacoes[0].resolver('erro_rede');
  assert.equal(await primeira, 'erro_rede');

  const segunda = instalacao.iniciar();
  assert.equal(instalacao.estado, 'instalando');
  assert.equal(instalacao.resultado, null, 'the old result is cleared at the start');
  assert.deepEqual(instalacao.progresso, { fase: 'preparando', baixado: 0, total: 0 });
  ponte.instalacoes[1].resolver('aberto');
  assert.equal(await segunda, 'aberto');
  assert.equal(instalacao.estado, 'fim');
});
