// Test helpers for the page modules: deferred promises, a fake clock and a way to let pending promise
// callbacks run.

export function adiado() {
  let resolver;
  let rejeitar;
  const promessa = new Promise((sim, nao) => {
    resolver = sim;
    rejeitar = nao;
  });
  return { promessa, resolver, rejeitar };
}

// Lets every pending promise callback run.
export const esvaziar = () => new Promise((pronto) => setImmediate(pronto));

// A clock whose waits finish only when the test says so. `esperas` lists every wait asked for, in ms.
export function relogioFalso(inicio = 1_000_000) {
  let agora = inicio;
  const pendentes = [];
  const relogio = {
    esperas: [],
    agora: () => agora,
    esperar(ms) {
      relogio.esperas.push(ms);
      const espera = adiado();
      pendentes.push({ ms, espera });
      return espera.promessa;
    },
    // Ends the oldest pending wait, moving the time forward by its length.
    async passar() {
      const proxima = pendentes.shift();
      if (!proxima) throw new Error('no wait pending');
      agora += proxima.ms;
      proxima.espera.resolver();
      await esvaziar();
    },
    pendentes: () => pendentes.length,
  };
  return relogio;
}
