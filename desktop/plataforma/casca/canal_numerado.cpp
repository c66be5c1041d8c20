/*
 * Parses and formats the numbered messages of a one-way text channel, and builds the page-side
 * script that numbers calls. The script keeps a map from number to promise resolver and sends "<n>
 * <text>". On an incoming "<n> <envelope>" it resolves and forgets the matching promise, and it
 * ignores any message without a known number.
 */
#include "casca/canal_numerado.hpp"

namespace casca {

namespace {

// Fifteen digits keep the number below 10^15, so the sum in ler_pedido_numerado cannot overflow 64
// bits and stays within the integers a JavaScript Number holds exactly.
constexpr std::size_t digitos_maximos = 15;

constexpr std::string_view modelo_js = R"js(((canal) => {
    const pendentes = new Map();
    let ultimo = 0;
    canal.addEventListener('message', (evento) => {
      const dados = evento.data;
      if (typeof dados !== 'string') return;
      const espaco = dados.indexOf(' ');
      if (espaco < 1) return;
      const numero = Number(dados.slice(0, espaco));
      const resolver = pendentes.get(numero);
      if (!resolver) return;
      pendentes.delete(numero);
      resolver(dados.slice(espaco + 1));
    });
    return (texto) => new Promise((resolver) => {
      ultimo += 1;
      pendentes.set(ultimo, resolver);
      canal.postMessage(ultimo + ' ' + texto);
    });
  })(@CANAL@))js";

} // namespace

std::optional<PedidoNumerado> ler_pedido_numerado(std::string_view texto) {
    const std::size_t espaco = texto.find(' ');
    if (espaco == 0 || espaco == std::string_view::npos || espaco > digitos_maximos)
        return std::nullopt;
    std::uint64_t numero = 0;
    for (char c : texto.substr(0, espaco)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        numero = numero * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Zero is refused because the page counts from 1: "0 x" gives nothing, while "12 abc" gives
    // number 12 and message "abc".
    if (numero == 0)
        return std::nullopt;
    return PedidoNumerado{numero, texto.substr(espaco + 1)};
}

TextoPonte resposta_numerada(std::uint64_t numero, std::string_view envelope) {
    const std::string prefixo = std::to_string(numero) + ' ';
    TextoPonte texto;
    texto.reserve(prefixo.size() + envelope.size());
    texto += prefixo;
    texto += envelope;
    return texto;
}

std::string enviar_numerado_js(std::string_view canal) {
    std::string script(modelo_js);
    const std::string_view marcador = "@CANAL@";
    // The template holds the marker exactly once, so find cannot return npos here.
    script.replace(script.find(marcador), marcador.size(), canal);
    return script;
}

} // namespace casca
