#include "casca/chamada.hpp"

namespace casca {

Respondedor::Respondedor(Entrega entrega) : entrega_(std::move(entrega)) {}

Respondedor::~Respondedor() {
    if (entrega_)
        rejeitar("command dropped without an answer");
}

void Respondedor::resolver(const nlohmann::json& valor) {
    if (auto entrega = std::exchange(entrega_, nullptr))
        entrega(true, valor.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Respondedor::resolver_registro(const nlohmann::ordered_json& registro) {
    if (auto entrega = std::exchange(entrega_, nullptr))
        entrega(true, registro.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void Respondedor::rejeitar(std::string_view mensagem) {
    if (auto entrega = std::exchange(entrega_, nullptr))
        entrega(false, nlohmann::json(std::string(mensagem))
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<std::string> Chamada::argumento_texto(std::string_view chave) {
    const std::string nome(chave);
    std::string motivo;
    if (!argumentos.is_object() || !argumentos.contains(nome)) {
        motivo = "command " + comando + " missing required key " + nome;
    } else if (const auto& valor = argumentos[nome]; !valor.is_string()) {
        motivo = std::string("invalid type: ") + valor.type_name() + ", expected a string";
    } else {
        return valor.get<std::string>();
    }
    respondedor.rejeitar("invalid args `" + nome + "` for command `" + comando + "`: " + motivo);
    return std::nullopt;
}

void Chamada::rejeitar_estado_ausente() {
    respondedor.rejeitar("state not managed for field `estado` on command `" + comando +
                         "`. You must call `.manage()` before using this command");
}

} // namespace casca
