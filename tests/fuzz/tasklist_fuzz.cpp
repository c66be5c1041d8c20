// The tasklist CSV reader on arbitrary bytes, decoded as the running-game check decodes them: never crashes,
// and no name holds a line feed, a double quote or an upper-case ASCII letter.
#include "comum/unicode.hpp"
#include "sessao/tasklist.hpp"
#include "sistema/texto_utf16.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bruto(reinterpret_cast<const char*>(dados), tamanho);
    const std::string texto = sistema::utf8_com_substituicao(bruto);
    if (!unicode::utf8_valido(texto))
        std::abort();
    for (const auto& nome : tasklist::nomes_de_processo(texto))
        for (char c : nome)
            if (c == '\n' || c == '"' || (c >= 'A' && c <= 'Z'))
                std::abort();
    return 0;
}
