// UTF-8 and UTF-16 building blocks for any string type (plain text or wiped text, sistema::TextoLimpo):
// appending a scalar value, appending decoded UTF-16 or UTF-8, and measuring the sequence at the front of a
// text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace sistema {

template <class Texto> void acrescentar_utf8(Texto& saida, char32_t c) {
    if (c < 0x80) {
        saida += static_cast<char>(c);
    } else if (c < 0x800) {
        saida += static_cast<char>(0xC0 | (c >> 6));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        saida += static_cast<char>(0xE0 | (c >> 12));
        saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        saida += static_cast<char>(0xF0 | (c >> 18));
        saida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends UTF-16 as UTF-8. An unpaired surrogate becomes U+FFFD, or, when `estrito`, stops the conversion
// with false (what was appended before it stays).
template <class Texto> bool acrescentar_de_utf16(Texto& saida, std::u16string_view texto, bool estrito) {
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char16_t u = texto[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < texto.size() && texto[i + 1] >= 0xDC00 &&
            texto[i + 1] <= 0xDFFF) {
            acrescentar_utf8(saida,
                             0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(texto[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (estrito)
                return false;
            acrescentar_utf8(saida, 0xFFFD);
        } else {
            acrescentar_utf8(saida, u);
        }
    }
    return true;
}

// The sequence at the front of a non-empty text: its length when it is well formed (no overlong form, no
// surrogate, nothing above U+10FFFF), else the length of its maximal well-formed prefix (at least 1), the
// part that stands for one U+FFFD.
struct SequenciaUtf8 {
    std::size_t bytes;
    bool bem_formada;
};

inline SequenciaUtf8 sequencia_utf8(std::string_view texto) {
    const auto b = static_cast<unsigned char>(texto[0]);
    if (b < 0x80)
        return {1, true};
    // Length and the range of the second byte (which rules out overlong forms and surrogates).
    std::size_t tamanho = 0;
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        tamanho = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        tamanho = 3;
        min2 = b == 0xE0 ? 0xA0 : 0x80;
        max2 = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        tamanho = 4;
        min2 = b == 0xF0 ? 0x90 : 0x80;
        max2 = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false};
    }
    std::size_t lidos = 1;
    while (lidos < tamanho && lidos < texto.size()) {
        const auto c = static_cast<unsigned char>(texto[lidos]);
        if (c < (lidos == 1 ? min2 : 0x80) || c > (lidos == 1 ? max2 : 0xBF))
            break;
        ++lidos;
    }
    return {lidos, lidos == tamanho};
}

// The scalar value of a well-formed sequence (as sequencia_utf8 measured it) at the front of `texto`.
inline char32_t valor_utf8(std::string_view texto, std::size_t bytes) {
    const auto b = static_cast<unsigned char>(texto[0]);
    if (bytes == 1)
        return b;
    char32_t valor = b & (0x7F >> bytes);
    for (std::size_t i = 1; i < bytes; ++i)
        valor = (valor << 6) | (static_cast<unsigned char>(texto[i]) & 0x3F);
    return valor;
}

template <class Texto16> void acrescentar_utf16(Texto16& saida, char32_t c) {
    if (c >= 0x10000) {
        saida += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        saida += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        saida += static_cast<char16_t>(c);
    }
}

// Appends well-formed UTF-8 as UTF-16. An ill-formed part stops the conversion with false (what was
// appended before it stays).
template <class Texto16> bool acrescentar_de_utf8(Texto16& saida, std::string_view texto) {
    while (!texto.empty()) {
        const auto sequencia = sequencia_utf8(texto);
        if (!sequencia.bem_formada)
            return false;
        acrescentar_utf16(saida, valor_utf8(texto, sequencia.bytes));
        texto.remove_prefix(sequencia.bytes);
    }
    return true;
}

// The UTF-16 code units of well-formed UTF-8 text, counted without converting it; nothing when it is not
// well formed.
inline std::optional<std::size_t> unidades_utf16(std::string_view texto) {
    std::size_t unidades = 0;
    while (!texto.empty()) {
        const auto sequencia = sequencia_utf8(texto);
        if (!sequencia.bem_formada)
            return std::nullopt;
        unidades += sequencia.bytes == 4 ? 2 : 1;
        texto.remove_prefix(sequencia.bytes);
    }
    return unidades;
}

} // namespace sistema
