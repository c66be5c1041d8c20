// An asset table built from texts at run time, for tests and benchmarks that serve pages of their own
// (the generated table holds the launcher's real pages).
#pragma once

#include "casca/tabela_ativos.hpp"

#include <algorithm>
#include <brotli/encode.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The script hash sources that the table hands to its HTML pages.
struct FontesScript {
    std::vector<std::string> lista;
};

class TabelaDeTeste {
public:
    explicit TabelaDeTeste(std::vector<std::pair<std::string, std::string>> arquivos,
                           FontesScript fontes = {})
        : fontes_(std::move(fontes.lista)) {
        std::sort(arquivos.begin(), arquivos.end());
        for (auto& [chave, texto] : arquivos) {
            std::vector<unsigned char> comprimido(BrotliEncoderMaxCompressedSize(texto.size()) + 16);
            std::size_t tamanho = comprimido.size();
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, texto.size(),
                                  reinterpret_cast<const std::uint8_t*>(texto.data()), &tamanho,
                                  comprimido.data());
            comprimido.resize(tamanho);
            chaves_.push_back(chave);
            dados_.push_back(std::move(comprimido));
            tamanhos_.push_back(texto.size());
        }
        for (std::size_t i = 0; i < chaves_.size(); ++i)
            entradas_.push_back({chaves_[i], dados_[i], tamanhos_[i]});
        vistas_.assign(fontes_.begin(), fontes_.end());
    }
    TabelaDeTeste(const TabelaDeTeste&) = delete; // the entries point into this object
    TabelaDeTeste& operator=(const TabelaDeTeste&) = delete;

    casca::TabelaAtivos tabela() const { return casca::TabelaAtivos(entradas_, vistas_, {}); }

private:
    std::vector<std::string> chaves_;
    std::vector<std::vector<unsigned char>> dados_;
    std::vector<std::size_t> tamanhos_;
    std::vector<casca::EntradaAtivo> entradas_;
    std::vector<std::string> fontes_;
    std::vector<std::string_view> vistas_;
};
