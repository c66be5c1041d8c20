/*
 * Finds entries by binary search over the key-sorted table, decompresses them with Brotli when the
 * build has the decoder, and gathers the hash sources for a page.
 */
#include "casca/tabela_ativos.hpp"

#include <algorithm>

#ifdef ORVEL_TEM_BROTLI
#include <brotli/decode.h>
#endif

namespace casca {

const EntradaAtivo* TabelaAtivos::procurar(std::string_view chave) const {
    // lower_bound relies on entradas_ being sorted by key with the same ordering as this
    // comparison.
    auto achado = std::lower_bound(entradas_.begin(), entradas_.end(), chave,
                                   [](const EntradaAtivo& e, std::string_view c) { return e.chave < c; });
    return achado != entradas_.end() && achado->chave == chave ? &*achado : nullptr;
}

std::optional<std::string> TabelaAtivos::obter(std::string_view chave) const {
    const EntradaAtivo* entrada = procurar(chave);
    if (!entrada)
        return std::nullopt;
#ifdef ORVEL_TEM_BROTLI
    // The buffer is sized from the stored length. Data that decodes to a different size is
    // refused, so a returned text always has exactly tamanho bytes.
    std::string bytes(entrada->tamanho, '\0');
    std::size_t tamanho = bytes.size();
    if (BrotliDecoderDecompress(entrada->comprimido.size(), entrada->comprimido.data(), &tamanho,
                                reinterpret_cast<std::uint8_t*>(bytes.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        tamanho != entrada->tamanho)
        return std::nullopt;
    return bytes;
#else
    return std::nullopt; // this build carries no Brotli decoder (see README)
#endif
}

// The global script sources come first. Each entry for the page appends its list, and an unknown
// page gets only the global sources.
std::vector<std::string> TabelaAtivos::fontes_hash(std::string_view pagina) const {
    std::vector<std::string> fontes(fontes_script_.begin(), fontes_script_.end());
    for (const auto& p : paginas_)
        if (p.chave == pagina)
            fontes.insert(fontes.end(), p.fontes.begin(), p.fontes.end());
    return fontes;
}

} // namespace casca
