#include "link/link.hpp"

#include "comum/unicode.hpp"
#include "definicoes.hpp"

namespace links {

namespace {

bool proibido(char32_t c) {
    return unicode::espaco_branco(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == U'"';
}

bool letra_ou_digito(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <class Aceita> bool todos(std::string_view texto, Aceita aceita) {
    for (char c : texto)
        if (!aceita(c))
            return false;
    return true;
}

// "arcanemp://" host ":" port "?ticket=" ticket, the first "?ticket=" ending the address and the first ":"
// of the address ending the host.
bool link_de_entrada(std::string_view resto) {
    constexpr std::string_view consulta = "?ticket=";
    const auto corte = resto.find(consulta);
    if (corte == std::string_view::npos)
        return false;
    const std::string_view endereco = resto.substr(0, corte);
    const std::string_view ticket = resto.substr(corte + consulta.size());

    const auto dois_pontos = endereco.find(':');
    if (dois_pontos == std::string_view::npos)
        return false;
    const std::string_view host = endereco.substr(0, dois_pontos);
    const std::string_view porta = endereco.substr(dois_pontos + 1);

    return !host.empty() && todos(host, [](char c) { return letra_ou_digito(c) || c == '.' || c == '-'; }) &&
           !porta.empty() && porta.size() <= 5 && todos(porta, [](char c) { return c >= '0' && c <= '9'; }) &&
           !ticket.empty() &&
           todos(ticket, [](char c) { return letra_ou_digito(c) || c == '_' || c == '-'; });
}

} // namespace

Regras regras_do_programa() {
    return {definicoes::portal_url, definicoes::convite_arcanemp, definicoes::site_arcanemp};
}

bool link_permitido(std::string_view texto, const Regras& regras) {
    if (texto.empty())
        return false;
    for (std::string_view resto = texto; !resto.empty();) {
        auto passo = unicode::decodificar(resto);
        if (!passo || proibido(passo->valor))
            return false;
        resto.remove_prefix(passo->bytes);
    }

    constexpr std::string_view esquema = "arcanemp://";
    if (texto.starts_with(esquema))
        return link_de_entrada(texto.substr(esquema.size()));

    if (texto == regras.convite_arcanemp)
        return true;

    std::string_view portal = regras.portal_url;
    while (portal.ends_with('/'))
        portal.remove_suffix(1);
    if (!portal.empty() && texto.size() > portal.size() && texto.starts_with(portal) &&
        texto[portal.size()] == '/')
        return true;

    // An empty prefix would admit everything: a build without the setting admits nothing by this rule.
    if (!regras.site_arcanemp.empty() && texto.starts_with(regras.site_arcanemp))
        return true;
    return false;
}

orvel::Vazio abrir_link(const sistema::AbridorLinks& abridor, std::string_view url, const Regras& regras) {
    if (!link_permitido(url, regras))
        return orvel::erro(std::string(mensagem_recusado));
    if (!abridor.abrir(url))
        return orvel::erro(std::string(mensagem_falhou));
    return {};
}

void responder_abrir_link(casca::Chamada& chamada, const sistema::AbridorLinks& abridor) {
    auto url = chamada.argumento_texto("url");
    if (!url)
        return; // rejected by the shell's argument reader; nothing was opened
    auto aberto = abrir_link(abridor, *url);
    if (!aberto)
        chamada.respondedor.rejeitar(aberto.erro());
    else
        chamada.respondedor.resolver(nullptr);
}

} // namespace links
