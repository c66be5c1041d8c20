// The page's channel over a web view that carries only one-way text messages each way (WebView2's
// window.chrome.webview.postMessage and its "message" event): every call carries a number and its answer
// the same number, so that each answer reaches the promise of its own call.
//
//   page -> shell:  "<n> <message>"   the message of ponte.hpp
//   shell -> page:  "<n> <envelope>"  the answer's envelope of ponte.hpp
//
// n is a decimal number of 1 to 15 digits that the page counts up from 1 for each document.
#pragma once

#include "casca/texto_ponte.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace casca {

struct PedidoNumerado {
    std::uint64_t numero = 0;
    std::string_view mensagem;
};

// Nothing when the text does not start with such a number and one blank.
std::optional<PedidoNumerado> ler_pedido_numerado(std::string_view texto);

TextoPonte resposta_numerada(std::uint64_t numero, std::string_view envelope);

// The `enviar` expression of script_objeto_global over `canal`, a JavaScript expression giving the object
// with postMessage and the "message" event (for WebView2: window.chrome.webview).
std::string enviar_numerado_js(std::string_view canal);

} // namespace casca
