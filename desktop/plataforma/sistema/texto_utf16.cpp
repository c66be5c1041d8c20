#include "sistema/texto_utf16.hpp"

#include "sistema/utf8.hpp"

namespace sistema {

namespace {

// Decodes UTF-16; an unpaired surrogate gives U+FFFD, or ends the conversion when `estrito`.
bool converter(std::u16string_view texto, std::string& saida, bool estrito) {
    saida.reserve(texto.size() * 3); // the most UTF-8 can take: no reallocation leaves a copy behind
    return acrescentar_de_utf16(saida, texto, estrito);
}

} // namespace

std::optional<std::u16string> utf8_para_utf16(std::string_view texto) {
    std::u16string saida;
    saida.reserve(texto.size());
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data());
    const std::size_t n = texto.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        char32_t c;
        std::size_t tamanho;
        if (b < 0x80) {
            c = b;
            tamanho = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            tamanho = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            tamanho = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            tamanho = 4;
        } else {
            return std::nullopt;
        }
        if (n - i < tamanho)
            return std::nullopt;
        for (std::size_t k = 1; k < tamanho; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        const bool curto = (tamanho == 3 && c < 0x800) || (tamanho == 4 && c < 0x10000);
        if (curto || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        if (c >= 0x10000) {
            saida.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            saida.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            saida.push_back(static_cast<char16_t>(c));
        }
        i += tamanho;
    }
    return saida;
}

std::optional<std::string> utf16_para_utf8(std::u16string_view texto) {
    std::string saida;
    if (!converter(texto, saida, true))
        return std::nullopt;
    return saida;
}

std::string utf16_para_utf8_substituindo(std::u16string_view texto) {
    std::string saida;
    converter(texto, saida, false);
    return saida;
}

std::string utf8_com_substituicao(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    while (!texto.empty()) {
        const auto sequencia = sequencia_utf8(texto);
        if (sequencia.bem_formada)
            saida.append(texto.substr(0, sequencia.bytes));
        else
            saida.append("\xEF\xBF\xBD");
        texto.remove_prefix(sequencia.bytes);
    }
    return saida;
}

} // namespace sistema
