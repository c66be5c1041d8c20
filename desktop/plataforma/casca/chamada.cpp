#include "casca/chamada.hpp"

namespace casca {

Respondedor::Respondedor(Entrega entrega) : entrega_(std::move(entrega)) {}

Respondedor::~Respondedor() {
    if (entrega_)
        rejeitar("command dropped without an answer");
}

void Respondedor::resolver(const nlohmann::json& valor) {
    if (auto entrega = std::exchange(entrega_, nullptr))
        entrega(true, texto_json(valor));
}

void Respondedor::resolver_registro(const nlohmann::ordered_json& registro) {
    if (auto entrega = std::exchange(entrega_, nullptr))
        entrega(true, texto_json(registro));
}

void Respondedor::rejeitar(std::string_view mensagem) {
    if (auto entrega = std::exchange(entrega_, nullptr))
        entrega(false, texto_json(nlohmann::json(std::string(mensagem))));
}

std::optional<std::string> Chamada::argumento_texto(std::string_view chave) {
    const std::string nome(chave);
    std::string motivo;
    const auto valor = argumentos.is_object() ? argumentos.find(TextoPonte(chave)) : argumentos.end();
    if (valor == argumentos.end()) {
        motivo = "command " + comando + " missing required key " + nome;
    } else if (!valor->is_string()) {
        motivo = std::string("invalid type: ") + valor->type_name() + ", expected a string";
    } else {
        const auto& texto = valor->get_ref<const TextoPonte&>();
        return std::string(texto.data(), texto.size());
    }
    respondedor.rejeitar("invalid args `" + nome + "` for command `" + comando + "`: " + motivo);
    return std::nullopt;
}

void Chamada::rejeitar_estado_ausente() {
    respondedor.rejeitar("state not managed for field `estado` on command `" + comando +
                         "`. You must call `.manage()` before using this command");
}

} // namespace casca
