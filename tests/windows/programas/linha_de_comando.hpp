// Shared by the helper programs: their arguments as Windows splits the command line, and UTF-8 text from
// wide text.
#pragma once

// shellapi.h after windows.h, whose types it uses.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <string_view>
#include <vector>

namespace programa {

inline std::string utf8(std::wstring_view t) {
    if (t.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, t.data(), static_cast<int>(t.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, t.data(), static_cast<int>(t.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The program's own name first, then its arguments; empty when the command line cannot be split.
inline std::vector<std::wstring> argumentos() {
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::wstring> lista;
    if (!argv)
        return lista;
    lista.assign(argv, argv + n);
    LocalFree(argv);
    return lista;
}

} // namespace programa
