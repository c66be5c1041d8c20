// The embedded asset table: every file of the web interface, Brotli-compressed at build time, with the
// script hash sources that the content security policy of each HTML page must carry.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace casca {

struct EntradaAtivo {
    std::string_view chave;                    // "/js/main.mjs": the path under ui/ with a leading "/"
    std::span<const unsigned char> comprimido; // Brotli (RFC 7932)
    std::size_t tamanho;                       // bytes once decompressed
};

struct PaginaAtivos {
    std::string_view chave;                   // "/index.html"
    std::span<const std::string_view> fontes; // hash sources of the page's inline scripts
};

class TabelaAtivos {
public:
    TabelaAtivos(std::span<const EntradaAtivo> entradas, std::span<const std::string_view> fontes_script,
                 std::span<const PaginaAtivos> paginas)
        : entradas_(entradas), fontes_script_(fontes_script), paginas_(paginas) {}

    bool contem(std::string_view chave) const { return procurar(chave) != nullptr; }
    // The decompressed bytes of an entry; nothing when the key is not in the table (or cannot be decoded).
    std::optional<std::string> obter(std::string_view chave) const;
    // The hash sources that apply to an HTML page: the script hash sources, then the page's own list.
    std::vector<std::string> fontes_hash(std::string_view pagina) const;
    std::span<const EntradaAtivo> entradas() const { return entradas_; }

private:
    const EntradaAtivo* procurar(std::string_view chave) const;

    std::span<const EntradaAtivo> entradas_; // sorted by key
    std::span<const std::string_view> fontes_script_;
    std::span<const PaginaAtivos> paginas_;
};

// The table compiled into this program (generated from ui/ at build time).
TabelaAtivos tabela_embutida();

} // namespace casca
