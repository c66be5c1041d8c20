/*
 * Maps a request path to an asset key, decompresses that entry and sets its content type. For HTML
 * pages it also adds the page's script hashes to the security policy. A missing key or an entry
 * that fails to decode gives a response with achado false.
 */
#include "casca/servir_ativos.hpp"

#include <array>
#include <utility>

namespace casca {

std::optional<std::string> chave_para(const TabelaAtivos& tabela, std::string_view caminho) {
    // Removes only one slash: "/a//" leaves base "a/".
    if (caminho.ends_with('/'))
        caminho.remove_suffix(1);
    std::string base =
        caminho.empty() ? "index.html" : std::string(caminho.starts_with('/') ? caminho.substr(1) : caminho);
    // The "/index.html" fallback serves the main page for any path without its own entry. The
    // result is nullopt only when the table lacks "/index.html" as well.
    const std::array candidatos = {"/" + base, "/" + base + ".html", "/" + base + "/index.html",
                                   std::string("/index.html")};
    for (const auto& chave : candidatos)
        if (tabela.contem(chave))
            return chave;
    return std::nullopt;
}

std::string tipo_conteudo(std::string_view chave) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> tipos = {{
        {".html", "text/html; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".woff2", "font/woff2"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".ico", "image/x-icon"},
    }};
    // The first extension the key ends with wins. Anything unlisted is served as octet-stream.
    for (const auto& [extensao, tipo] : tipos)
        if (chave.ends_with(extensao))
            return std::string(tipo);
    return "application/octet-stream";
}

// Splits on "; " and rejoins, appending the sources to a directive that is exactly "script-src" or
// starts with "script-src ". For example, "default-src 'self'; script-src 'self'" with one source
// s becomes "default-src 'self'; script-src 'self' s". A policy without script-src gains nothing,
// and an empty policy yields empty text.
std::string politica_com_hashes(std::string_view politica, const std::vector<std::string>& fontes) {
    std::string resultado;
    std::size_t inicio = 0;
    while (inicio <= politica.size()) {
        std::size_t fim = politica.find("; ", inicio);
        std::string_view diretiva =
            politica.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
        if (!resultado.empty())
            resultado += "; ";
        resultado += diretiva;
        if (diretiva == "script-src" || diretiva.starts_with("script-src "))
            for (const auto& fonte : fontes)
                resultado += ' ' + fonte;
        if (fim == std::string_view::npos)
            break;
        inicio = fim + 2;
    }
    return resultado;
}

RespostaAtivo servir_ativo(const TabelaAtivos& tabela, std::string_view caminho, std::string_view politica) {
    auto chave = chave_para(tabela, caminho);
    if (!chave)
        return {};
    auto bytes = tabela.obter(*chave);
    if (!bytes)
        return {};
    RespostaAtivo resposta{.achado = true, .bytes = std::move(*bytes), .tipo = tipo_conteudo(*chave)};
    // Only keys ending in ".html" get a policy; every other response leaves politica empty.
    if (chave->ends_with(".html"))
        resposta.politica = politica_com_hashes(politica, tabela.fontes_hash(*chave));
    return resposta;
}

} // namespace casca
