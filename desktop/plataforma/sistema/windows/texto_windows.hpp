// UTF-8 and Windows wide strings (UTF-16 in wchar_t) for the Win32 implementations.
#pragma once

#include "sistema/texto_utf16.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <windows.h>

namespace sistema::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::optional<std::wstring> largo(std::string_view texto) {
    auto u16 = utf8_para_utf16(texto);
    if (!u16)
        return std::nullopt;
    return std::wstring(u16->begin(), u16->end());
}

// A wide string to pass to Win32 as a NUL-terminated name: nothing when the text is not valid UTF-8 or
// holds a NUL, which would cut the name short.
inline std::optional<std::wstring> nome_largo(std::string_view texto) {
    if (texto.find('\0') != std::string_view::npos)
        return std::nullopt;
    return largo(texto);
}

inline std::u16string_view como_u16(std::wstring_view texto) {
    return {reinterpret_cast<const char16_t*>(texto.data()), texto.size()};
}

inline std::optional<std::string> estreito(std::wstring_view texto) {
    return utf16_para_utf8(como_u16(texto));
}

// Lossy forms, for texts that only label or address something (titles, names, header lines): ill-formed
// UTF-8 and unpaired surrogates become U+FFFD instead of failing the conversion.
inline std::wstring largo_substituindo(std::string_view texto) {
    if (texto.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring saida(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), saida.data(), n);
    return saida;
}

inline std::string estreito_substituindo(std::wstring_view texto) {
    return utf16_para_utf8_substituindo(como_u16(texto));
}

} // namespace sistema::windows
