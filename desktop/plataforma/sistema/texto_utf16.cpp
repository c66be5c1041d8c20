#include "sistema/texto_utf16.hpp"

namespace sistema {

namespace {

void acrescentar_utf8(std::string& saida, char32_t c) {
    if (c < 0x80) {
        saida.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        saida.push_back(static_cast<char>(0xC0 | (c >> 6)));
        saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        saida.push_back(static_cast<char>(0xE0 | (c >> 12)));
        saida.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        saida.push_back(static_cast<char>(0xF0 | (c >> 18)));
        saida.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        saida.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool alto(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool baixo(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes UTF-16; an unpaired surrogate gives U+FFFD, or ends the conversion when `estrito`.
bool converter(std::u16string_view texto, std::string& saida, bool estrito) {
    saida.reserve(texto.size() * 3); // the most UTF-8 can take: no reallocation leaves a copy behind
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char16_t u = texto[i];
        if (alto(u) && i + 1 < texto.size() && baixo(texto[i + 1])) {
            acrescentar_utf8(saida,
                             0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(texto[i + 1]) - 0xDC00));
            ++i;
        } else if (alto(u) || baixo(u)) {
            if (estrito)
                return false;
            acrescentar_utf8(saida, 0xFFFD);
        } else {
            acrescentar_utf8(saida, u);
        }
    }
    return true;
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

} // namespace sistema
