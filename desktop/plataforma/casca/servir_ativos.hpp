// Answers the web view's requests for the shell's local origin from the embedded asset table.
#pragma once

#include "casca/tabela_ativos.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace casca {

struct RespostaAtivo {
    bool achado = false;                 // false: the request fails
    std::string bytes;                   // decompressed entry
    std::string tipo;                    // Content-Type
    std::optional<std::string> politica; // Content-Security-Policy, on HTML pages only
};

// The key a request path is served from: one trailing "/" removed; an empty path is "index.html";
// then "/path", "/path.html", "/path/index.html", "/index.html", the first that exists.
std::optional<std::string> chave_para(const TabelaAtivos& tabela, std::string_view caminho);

// The content type for a key, by its extension (".mjs" is JavaScript).
std::string tipo_conteudo(std::string_view chave);

// The policy with the page's hash sources added to "script-src", after the sources already there.
std::string politica_com_hashes(std::string_view politica, const std::vector<std::string>& fontes);

RespostaAtivo servir_ativo(const TabelaAtivos& tabela, std::string_view caminho, std::string_view politica);

} // namespace casca
