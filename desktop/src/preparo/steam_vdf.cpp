#include "preparo/steam_vdf.hpp"

#include "comum/unicode.hpp"

#include <optional>

namespace steam_vdf {

std::vector<std::string> ler_bibliotecas_steam(std::string_view texto) {
    std::vector<std::string> bibliotecas;
    std::optional<std::string> chave; // the pending key
    std::size_t profundidade = 0;

    while (!texto.empty()) {
        auto passo = unicode::decodificar(texto);
        if (!passo)
            return {};
        texto.remove_prefix(passo->bytes);
        const char32_t c = passo->valor;

        if (unicode::espaco_branco(c))
            continue;
        if (c == U'"') {
            std::string token;
            bool fechado = false;
            while (!texto.empty()) {
                auto dentro = unicode::decodificar(texto);
                if (!dentro)
                    return {};
                const std::string_view bytes = texto.substr(0, dentro->bytes);
                texto.remove_prefix(dentro->bytes);
                if (dentro->valor == U'"') {
                    fechado = true;
                    break;
                }
                if (dentro->valor != U'\\') {
                    token.append(bytes);
                    continue;
                }
                auto escapado = unicode::decodificar(texto);
                if (!escapado)
                    return {}; // the text ends (or breaks) right after a backslash
                if (escapado->valor == U'n')
                    token.push_back('\n');
                else if (escapado->valor == U't')
                    token.push_back('\t');
                else
                    token.append(texto.substr(0, escapado->bytes));
                texto.remove_prefix(escapado->bytes);
            }
            if (!fechado)
                return {};
            if (!chave) {
                chave = std::move(token);
            } else {
                if (unicode::iguais_sem_caixa_ascii(*chave, "path") && !token.empty())
                    bibliotecas.push_back(std::move(token));
                chave.reset();
            }
        } else if (c == U'{') {
            if (!chave)
                return {};
            chave.reset();
            ++profundidade;
        } else if (c == U'}') {
            if (chave || profundidade == 0)
                return {};
            --profundidade;
        } else {
            return {}; // a bare word, a comment, a comma, a byte-order mark
        }
    }
    if (profundidade != 0 || chave)
        return {};
    return bibliotecas;
}

} // namespace steam_vdf
