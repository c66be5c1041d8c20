// The setup page: the install driver, the setup bridge (the shell's and a fake one for a plain browser)
// and the page start. The driver and the bridges touch no page element; only `iniciarPagina` works on the
// document, and it runs only when the document holds the element with id "instalador".

import { tela, topo } from './instalador-telas.mjs';

// The answers of `instalar_launcher` that the page accepts; any other ("ocupado" included) counts as "erro".
export const RESULTADOS = Object.freeze(['pronto', 'erro_instalar', 'erro']);

// `invoke(nome)` is the shell's command function; `janela` the handle of the page's window, or null.
// Answers and rejections pass through unchanged.
export function criarPonteInstalador(invoke, janela = null) {
  const comando = (nome) => async () => invoke(nome);
  const operacaoDaJanela = (nome) => async () => {
    if (janela && typeof janela[nome] === 'function') await janela[nome]();
  };
  return {
    estado: comando('estado_instalador'),
    instalar: comando('instalar_launcher'),
    progresso: comando('progresso_instalador'),
    abrir: comando('abrir_launcher'),
    minimizar: operacaoDaJanela('minimize'),
    fechar: operacaoDaJanela('close'),
  };
}

const esperar = (ms) => new Promise((pronto) => setTimeout(pronto, ms));

// Outside the shell: pretends to install in about three seconds.
export function criarPonteInstaladorFalsa({ instalado = false } = {}) {
  const ponte = {
    instalado: instalado === true,
    atual: { fase: '' },
    estado: async () => ({ instalado: ponte.instalado }),
    progresso: async () => ponte.atual,
    async instalar() {
      ponte.atual = { fase: 'preparando' };
      await esperar(800);
      ponte.atual = { fase: 'instalando' };
      await esperar(2200);
      ponte.instalado = true;
      return 'pronto';
    },
    abrir: async () => {},
    minimizar: async () => {},
    fechar: async () => {},
  };
  return ponte;
}

const leituraAceita = (leitura) =>
  leitura !== null && typeof leitura === 'object' && typeof leitura.fase === 'string' && leitura.fase !== '';

// The install driver: its record (`fase`, `instalado`, `progresso`, `erro`) and `instalar`.
export function criarInstalador({
  ponte,
  aoMudar = () => {},
  intervalo = 500,
  setInterval: repetir = globalThis.setInterval,
  clearInterval: parar = globalThis.clearInterval,
}) {
  const instalador = {
    fase: 'inicio',
    instalado: false,
    progresso: null,
    erro: null,
    async instalar() {
      if (instalador.fase === 'instalando') return null;
      instalador.fase = 'instalando';
      instalador.erro = null;
      instalador.progresso = { fase: 'preparando' };
      aoMudar();

      const relogio = repetir(() => {
        Promise.resolve()
          .then(() => ponte.progresso())
          .then(
            (leitura) => {
              if (instalador.fase !== 'instalando' || !leituraAceita(leitura)) return;
              instalador.progresso = leitura;
              aoMudar();
            },
            () => {},
          );
      }, intervalo);

      let resposta;
      try {
        resposta = await ponte.instalar();
      } catch {
        resposta = 'erro';
      }
      parar(relogio);
      const palavra = RESULTADOS.includes(resposta) ? resposta : 'erro';
      if (palavra === 'pronto') {
        instalador.fase = 'pronto';
        instalador.instalado = true;
      } else {
        instalador.fase = 'erro';
        instalador.erro = palavra;
      }
      aoMudar();
      return palavra;
    },
  };
  return instalador;
}

function iniciarPagina() {
  const raiz = document.getElementById('instalador');
  const casca = window.__CASCA__;
  const ponte =
    casca && typeof casca.invoke === 'function'
      ? criarPonteInstalador(casca.invoke, casca.janelaAtual ?? null)
      : criarPonteInstaladorFalsa({ instalado: new URLSearchParams(window.location.search).has('instalado') });

  // The card's entrance plays when the screen changes; a redraw of the same screen carries `fixo`, which
  // stops it. A redraw that would only add `fixo` to the card on show writes nothing, so the entrance under
  // way goes on: the draw that follows the answer of `estado_instalador` does not cut the first card's.
  let telaAnterior = null;
  let cartaoAnterior = null;
  const desenhar = () => {
    const chave = `${instalador.fase}|${instalador.instalado}`;
    const cartao = tela(instalador);
    const fixo = chave === telaAnterior;
    telaAnterior = chave;
    if (fixo && cartao === cartaoAnterior) return;
    cartaoAnterior = cartao;
    raiz.innerHTML = `${topo()}<main class="palco-i${fixo ? ' fixo' : ''}">${cartao}</main>`;
  };
  const instalador = criarInstalador({ ponte, aoMudar: desenhar });

  desenhar();
  ponte.estado().then(
    (resposta) => {
      if (resposta?.instalado === true) instalador.instalado = true;
      desenhar();
    },
    () => {},
  );

  const acoes = {
    instalar: () => instalador.instalar(),
    // The window closes once the launcher's start was answered, true or false; a failed call leaves it open.
    abrir: () => ponte.abrir().then(() => ponte.fechar().catch(() => {}), () => {}),
    minimizar: () => ponte.minimizar().catch(() => {}),
    fechar: () => ponte.fechar().catch(() => {}),
  };
  raiz.addEventListener('click', (evento) => {
    const alvo = evento.target instanceof Element ? evento.target.closest('[data-acao]') : null;
    if (!alvo || !raiz.contains(alvo) || alvo.disabled) return;
    const acao = alvo.getAttribute('data-acao');
    if (Object.hasOwn(acoes, acao)) acoes[acao]();
  });
}

if (typeof document !== 'undefined' && document.getElementById('instalador')) iniciarPagina();
