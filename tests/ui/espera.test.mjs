import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { criarEsperaArcanemp, INTERVALO_MS } from '../../ui/js/espera.mjs';
import { adiado, esvaziar } from './apoio.mjs';

const PRESENTE = { jogo: true, steam: true, epic: false, arcanemp: true };
const AUSENTE = { jogo: true, steam: true, epic: false, arcanemp: false };

// `respostas(n)` gives the answer of the n-th check (1-based): a record, null, or an Error to reject with.
function montar(respostas, limite = 600000) {
  mock.timers.enable({ apis: ['setTimeout'] });
  const prontos = [];
  let checagens = 0;
  const espera = criarEsperaArcanemp({
    conferir: async () => {
      checagens += 1;
      const resposta = respostas(checagens);
      if (resposta instanceof Error) throw resposta;
      return resposta;
    },
    quandoPronto: (registro) => prontos.push(registro),
    limite,
  });
  return { espera, prontos, checagens: () => checagens };
}

// Moves the fake time forward one period at a time, letting each check answer.
async function passar(ms) {
  for (let feito = 0; feito < ms; feito += INTERVALO_MS) {
    mock.timers.tick(INTERVALO_MS);
    await esvaziar();
  }
}

test('ArcaneMP present at the fifth check calls quandoPronto once, 15000 ms after the start', async (t) => {
  t.after(() => mock.timers.reset());
  const { espera, prontos, checagens } = montar((n) => (n === 5 ? PRESENTE : n === 2 ? new Error('falhou') : AUSENTE));
  espera.iniciar();
  assert.equal(espera.ativa, true);
  await passar(12000);
  assert.equal(checagens(), 4);
  espera.iniciar(); // during a running wait: nothing changes, the count goes on
  await passar(3000);
  assert.equal(checagens(), 5);
  assert.deepEqual(prontos, [PRESENTE]);
  assert.equal(espera.ativa, false);
  await passar(30000);
  assert.equal(checagens(), 5, 'no check after the end');
});

test('a wait that never finds ArcaneMP stops after the 200th check, at 600000 ms, without a callback', async (t) => {
  t.after(() => mock.timers.reset());
  const { espera, prontos, checagens } = montar(() => AUSENTE);
  espera.iniciar();
  await passar(600000 - INTERVALO_MS);
  assert.equal(checagens(), 199);
  assert.equal(espera.ativa, true);
  await passar(INTERVALO_MS);
  assert.equal(checagens(), 200);
  assert.equal(espera.ativa, false);
  await passar(30000);
  assert.equal(checagens(), 200);
  assert.deepEqual(prontos, []);
});

test('parar drops a check in flight; a new start counts from zero', async (t) => {
  t.after(() => mock.timers.reset());
  const emCurso = [];
  mock.timers.enable({ apis: ['setTimeout'] });
  const prontos = [];
  const espera = criarEsperaArcanemp({
    conferir: () => {
      const d = adiado();
      emCurso.push(d);
      return d.promessa;
    },
    quandoPronto: (registro) => prontos.push(registro),
    limite: 600000,
  });
  espera.iniciar();
  mock.timers.tick(INTERVALO_MS);
  assert.equal(emCurso.length, 1);
  espera.parar();
  assert.equal(espera.ativa, false);
  emCurso[0].resolver(PRESENTE);
  await esvaziar();
  assert.deepEqual(prontos, [], 'the answer of a stopped wait is dropped');
  mock.timers.tick(INTERVALO_MS * 5);
  assert.equal(emCurso.length, 1, 'nothing scheduled after the drop');

  // Stopped before the first check: the pending timer is cancelled.
  espera.iniciar();
  espera.parar();
  mock.timers.tick(INTERVALO_MS * 5);
  assert.equal(emCurso.length, 1);

  // Restarted while an old check is in flight: the old answer is dropped, the new round goes on.
  espera.iniciar();
  mock.timers.tick(INTERVALO_MS);
  assert.equal(emCurso.length, 2);
  espera.parar();
  espera.iniciar();
  emCurso[1].resolver(PRESENTE);
  await esvaziar();
  assert.deepEqual(prontos, []);
  assert.equal(espera.ativa, true);
  mock.timers.tick(INTERVALO_MS);
  assert.equal(emCurso.length, 3);
  emCurso[2].resolver(PRESENTE);
  await esvaziar();
  assert.deepEqual(prontos, [PRESENTE]);
});

test('each check starts one period after the previous one answered', async (t) => {
  t.after(() => mock.timers.reset());
  const emCurso = [];
  mock.timers.enable({ apis: ['setTimeout'] });
  const espera = criarEsperaArcanemp({
    conferir: () => {
      const d = adiado();
      emCurso.push(d);
      return d.promessa;
    },
    quandoPronto: () => {},
    limite: 600000,
  });
  espera.iniciar();
  mock.timers.tick(INTERVALO_MS);
  mock.timers.tick(INTERVALO_MS * 3); // the check has not answered: no second one
  assert.equal(emCurso.length, 1);
  emCurso[0].resolver(null); // a failed check counts as ArcaneMP still missing
  await esvaziar();
  mock.timers.tick(INTERVALO_MS - 1);
  assert.equal(emCurso.length, 1);
  mock.timers.tick(1);
  assert.equal(emCurso.length, 2);
  espera.parar();
});
