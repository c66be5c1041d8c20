/*
 * Turns a registry value's raw bytes into UTF-8 text.
 */
#include "sistema/registro.hpp"

#include "sistema/texto_utf16.hpp"

#include <algorithm>

namespace sistema {

std::optional<std::string> decodificar_texto_registro(std::uint32_t tipo,
                                                      std::span<const std::uint8_t> bytes) {
    if (tipo != tipo_reg_sz && tipo != tipo_reg_expand_sz && tipo != tipo_reg_multi_sz)
        return std::nullopt;
    // Bytes are read as little-endian pairs, so 0x41,0x00 gives u'A'. An odd last byte is dropped
    // by the division.
    std::u16string unidades(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < unidades.size(); ++i)
        unidades[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // Only trailing NULs go; inner ones stay, so REG_MULTI_SZ can turn them into line feeds.
    while (!unidades.empty() && unidades.back() == u'\0')
        unidades.pop_back();
    std::string texto = utf16_para_utf8_substituindo(unidades);
    if (tipo == tipo_reg_multi_sz)
        std::replace(texto.begin(), texto.end(), '\0', '\n');
    return texto;
}

} // namespace sistema
