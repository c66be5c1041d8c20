// The ArcaneMP wait: after the launcher opened ArcaneMPLauncher.exe, ArcaneMP may update itself before it
// registers its arcanemp:// scheme with Windows. The wait checks the preparation again, one period after
// the previous check answered, until ArcaneMP counts as present or the limit has passed.

export const INTERVALO_MS = 3000;

const eObjeto = (valor) => typeof valor === 'object' && valor !== null;

// Input record: `conferir` (resolves with a preparation record or null), `quandoPronto` (called with the
// record in which ArcaneMP is present) and optionally the one-shot timer, the period and the limit.
export function criarEsperaArcanemp({
  conferir,
  quandoPronto,
  agendar = (funcao, ms) => setTimeout(funcao, ms),
  cancelar = (id) => clearTimeout(id),
  intervalo = INTERVALO_MS,
  limite = Infinity,
}) {
  // `rodada` rises at every start and stop; an answer of an older round is dropped.
  let rodada = 0;
  let passado = 0;
  let pendente = null;
  const espera = { ativa: false, iniciar, parar };

  function agendarCheck(minhaRodada) {
    pendente = agendar(() => {
      checar(minhaRodada);
    }, intervalo);
  }

  function iniciar() {
    if (espera.ativa) return;
    espera.ativa = true;
    passado = 0;
    rodada += 1;
    agendarCheck(rodada);
  }

  function parar() {
    espera.ativa = false;
    rodada += 1;
    if (pendente !== null) {
      cancelar(pendente);
      pendente = null;
    }
  }

  async function checar(minhaRodada) {
    pendente = null;
    passado += intervalo;
    let resposta = null;
    try {
      resposta = await conferir();
    } catch {
      resposta = null;
    }
    if (rodada !== minhaRodada) return;
    if (eObjeto(resposta) && resposta.arcanemp === true) {
      parar();
      try {
        quandoPronto(resposta);
      } catch {
        // The wait is over either way.
      }
      return;
    }
    if (passado >= limite) {
      parar();
      return;
    }
    agendarCheck(minhaRodada);
  }

  return espera;
}
