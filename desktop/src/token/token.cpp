#include "token/token.hpp"

#include "comum/unicode.hpp"
#include "sistema/memoria_segura.hpp"

#include <string>

namespace token {

namespace {

orvel::Vazio falha() {
    return orvel::erro(std::string(mensagem_cofre));
}

} // namespace

orvel::Resultado<sistema::EntradaCofre> abrir_cofre_token() {
    sistema::EntradaCofre entrada;
    entrada.alvo = std::string(conta) + "." + std::string(servico);
    entrada.usuario = std::string(conta);
    entrada.comentario = "Orvel RP Launcher: sessão do portal";
    return entrada;
}

std::optional<segredo::Segredo> token_ler(const sistema::Cofre& cofre) {
    auto entrada = abrir_cofre_token();
    if (!entrada)
        return std::nullopt;
    auto lido = cofre.ler(*entrada);
    if (!lido || !lido->has_value())
        return std::nullopt;
    segredo::Segredo token(std::move(**lido));
    if (token.vazio())
        return std::nullopt;
    return token;
}

orvel::Vazio token_gravar(const sistema::Cofre& cofre, std::string_view token) {
    auto entrada = abrir_cofre_token();
    if (!entrada)
        return falha();
    const auto unidades = unicode::unidades_utf16(token);
    if (!unidades || *unidades > limite_unidades_utf16)
        return falha();
    if (!cofre.gravar(*entrada, token))
        return falha(); // the store's own error text is dropped
    return {};
}

orvel::Vazio token_apagar(const sistema::Cofre& cofre) {
    auto entrada = abrir_cofre_token();
    if (!entrada)
        return falha();
    if (!cofre.apagar(*entrada))
        return falha();
    return {};
}

void responder_ler(casca::Chamada& chamada, const sistema::Cofre& cofre) {
    auto token = token_ler(cofre);
    if (!token) {
        chamada.respondedor.resolver(nullptr);
        return;
    }
    chamada.respondedor.resolver_texto(token->ver());
}

void responder_gravar(casca::Chamada& chamada, const sistema::Cofre& cofre) {
    auto argumento = chamada.argumento_texto("token");
    if (auto membro = chamada.argumentos.find("token");
        membro != chamada.argumentos.end() && membro->is_string())
        sistema::zerar(membro->get_ref<casca::TextoPonte&>());
    if (!argumento)
        return; // rejected by the shell's argument reader; nothing was stored
    const segredo::Segredo token(std::move(*argumento));
    auto gravado = token_gravar(cofre, token.ver());
    if (!gravado)
        chamada.respondedor.rejeitar(gravado.erro());
    else
        chamada.respondedor.resolver(nullptr);
}

void responder_apagar(casca::Chamada& chamada, const sistema::Cofre& cofre) {
    auto apagado = token_apagar(cofre);
    if (!apagado)
        chamada.respondedor.rejeitar(apagado.erro());
    else
        chamada.respondedor.resolver(nullptr);
}

} // namespace token
