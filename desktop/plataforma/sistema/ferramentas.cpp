/*
 * Builds paths below the Windows folder and tests whether a path is fully qualified. The tests
 * read the path's native characters through templates, so they work the same on wide and narrow
 * strings.
 */
#include "sistema/ferramentas.hpp"

#include <string>

namespace sistema {

namespace {

template <class C> bool separador(C c) {
    return c == C('\\') || c == C('/');
}
template <class C> bool letra_ascii(C c) {
    return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z'));
}

template <class C> bool absoluto(const std::basic_string<C>& t) {
    if (t.size() >= 3 && letra_ascii(t[0]) && t[1] == C(':') && separador(t[2]))
        return true;
    // The UNC form needs two separators and then a character that is not one. "\\server" and
    // "\\?\C:" pass, "\\\x" does not, and "C:x" fails both forms.
    return t.size() >= 3 && separador(t[0]) && separador(t[1]) && !separador(t[2]);
}

} // namespace

bool caminho_windows_absoluto(const std::filesystem::path& caminho) {
    return absoluto(caminho.native());
}

std::optional<std::filesystem::path>
caminho_ferramenta_sistema(const Ambiente& ambiente, std::initializer_list<std::string_view> componentes) {
    const auto raiz = ambiente.caminho("SystemRoot");
    // An empty SystemRoot gives empty text, which absoluto rejects, so no tool path is built from
    // it.
    std::filesystem::path::string_type texto =
        raiz ? raiz->native() : std::filesystem::path("C:\\Windows").native();
    if (!absoluto(texto))
        return std::nullopt;
    std::filesystem::path::string_type resto;
    try {
        resto = std::filesystem::path("System32").native();
        for (std::string_view componente : componentes) {
            // Going through u8string makes path read the bytes as UTF-8, whatever the narrow code
            // page is.
            const std::u8string u8(componente.begin(), componente.end());
            resto += std::filesystem::path::value_type('\\');
            resto += std::filesystem::path(u8).native();
        }
    } catch (...) {
        return std::nullopt; // a component that is not valid UTF-8
    }
    // Example: "C:\Windows" plus "System32\tasklist.exe" gives "C:\Windows\System32\tasklist.exe".
    // A root such as "C:\" keeps its single separator.
    if (!separador(texto.back()))
        texto += std::filesystem::path::value_type('\\');
    texto += resto;
    return std::filesystem::path(std::move(texto));
}

} // namespace sistema
