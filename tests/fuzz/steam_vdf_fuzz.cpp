// The Steam library-list reader on arbitrary bytes: never crashes, and yields only non-empty paths.
#include "comum/unicode.hpp"
#include "preparo/steam_vdf.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    for (const auto& biblioteca : steam_vdf::ler_bibliotecas_steam(texto))
        if (biblioteca.empty() || !unicode::utf8_valido(biblioteca))
            std::abort();
    return 0;
}
