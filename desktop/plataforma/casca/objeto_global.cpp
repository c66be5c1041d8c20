/*
 * Builds the script put into each page: it defines a frozen, non-writable window.__CASCA__ only
 * once per page, and turns a left press on an element carrying marca_arraste into a drag or, on a
 * double press, a maximize toggle. script_objeto_global fills the template's three placeholders:
 * the send function as given, and the mark and the window label as JSON string literals. invoke
 * sends {comando, argumentos} as JSON text and expects a JSON reply {ok, valor}. It resolves with
 * valor, or rejects with it when ok is false.
 */
#include "casca/objeto_global.hpp"

#include <nlohmann/json.hpp>

namespace casca {

namespace {

constexpr std::string_view modelo = R"js((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__CASCA__')) return;
  const enviar = @ENVIAR@;
  const MARCA = @MARCA@;

  function invoke(comando, argumentos) {
    return new Promise((resolver) => {
      const mensagem = argumentos === undefined ? { comando } : { comando, argumentos };
      resolver(enviar(JSON.stringify(mensagem)));
    }).then((resposta) => {
      const { ok, valor } = JSON.parse(resposta);
      if (ok) return valor;
      throw valor;
    });
  }

  const operacao = (nome) => () => invoke('plugin:window|' + nome).then(() => undefined);
  const janelaAtual = Object.freeze({
    rotulo: @ROTULO@,
    minimize: operacao('minimize'),
    close: operacao('close'),
    startDragging: operacao('start_dragging'),
  });
  Object.defineProperty(window, '__CASCA__', {
    value: Object.freeze({ invoke, janelaAtual }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  document.addEventListener('mousedown', (evento) => {
    const alvo = evento.target;
    if (evento.button !== 0 || !(alvo instanceof Element) || !alvo.hasAttribute(MARCA)) return;
    evento.preventDefault();
    const nome = evento.detail === 2 ? 'toggle_maximize' : 'start_dragging';
    invoke('plugin:window|' + nome).catch(() => {});
  });
})();
)js";

void substituir(std::string& texto, std::string_view marcador, std::string_view valor) {
    // Only the first occurrence is replaced, and an absent marker leaves the text unchanged; each
    // marker appears once in the template.
    if (auto posicao = texto.find(marcador); posicao != std::string::npos)
        texto.replace(posicao, marcador.size(), valor);
}

} // namespace

std::string script_objeto_global(std::string_view rotulo, std::string_view enviar) {
    std::string script(modelo);
    // enviar is inserted verbatim as code, so it must be an expression that yields a function
    // taking the message text.
    substituir(script, "@ENVIAR@", enviar);
    substituir(script, "@MARCA@", nlohmann::json(std::string(marca_arraste)).dump());
    substituir(
        script, "@ROTULO@",
        nlohmann::json(std::string(rotulo)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    return script;
}

} // namespace casca
