/*
 * Implements the single answer of a command call, and the argument and state checks that reject a
 * call when they fail. Each answer method makes its JSON text first, then swaps the delivery
 * function for null before calling it. A responder therefore answers at most once, and respondido
 * turns true after the answer. The destructor uses the same path to reject a call that nobody
 * answered.
 */
#include "casca/chamada.hpp"

namespace casca {

Respondedor::Respondedor(Entrega entrega) : entrega_(std::move(entrega)) {}

Respondedor::~Respondedor() {
    if (!entrega_)
        return;
    try {
        // rejeitar can throw while making the text, and an exception leaving a destructor would
        // terminate the process.
        rejeitar("command dropped without an answer");
    } catch (...) {
        // Nothing more can be done for this call from a destructor.
    }
}

// The answer's text is made before the responder is spent: when making it fails (memory), the call can
// still be answered otherwise.
void Respondedor::resolver(const nlohmann::json& valor) {
    if (!entrega_)
        return;
    auto texto = texto_json(valor);
    // Clearing entrega_ before the call means a second answer, even one made from inside the
    // delivery, finds it empty and returns.
    std::exchange(entrega_, nullptr)(true, std::move(texto));
}

void Respondedor::resolver_registro(const nlohmann::ordered_json& registro) {
    if (!entrega_)
        return;
    auto texto = texto_json(registro);
    std::exchange(entrega_, nullptr)(true, std::move(texto));
}

void Respondedor::resolver_texto(std::string_view texto) {
    if (!entrega_)
        return;
    auto json = texto_json(JsonPonte(sistema::copia_limpa(texto)));
    std::exchange(entrega_, nullptr)(true, std::move(json));
}

void Respondedor::rejeitar(std::string_view mensagem) {
    if (!entrega_)
        return;
    auto texto = texto_json(nlohmann::json(std::string(mensagem)));
    std::exchange(entrega_, nullptr)(false, std::move(texto));
}

std::optional<TextoPonte> Chamada::argumento_texto(std::string_view chave) {
    const std::string nome(chave);
    std::string motivo;
    // An argument value that is not an object, such as an array or null, is treated as if the key
    // were absent, so [1] yields the "missing required key" reason.
    const auto valor = argumentos.is_object() ? argumentos.find(TextoPonte(chave)) : argumentos.end();
    if (valor == argumentos.end()) {
        motivo = "command " + comando + " missing required key " + nome;
    } else if (!valor->is_string()) {
        motivo = std::string("invalid type: ") + valor->type_name() + ", expected a string";
    } else {
        return sistema::copia_limpa(valor->get_ref<const TextoPonte&>());
    }
    respondedor.rejeitar("invalid args `" + nome + "` for command `" + comando + "`: " + motivo);
    return std::nullopt;
}

void Chamada::rejeitar_estado_ausente() {
    respondedor.rejeitar("state not managed for field `estado` on command `" + comando +
                         "`. You must call `.manage()` before using this command");
}

} // namespace casca
