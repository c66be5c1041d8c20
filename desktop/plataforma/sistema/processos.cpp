#include "sistema/processos.hpp"

namespace sistema {

namespace {

// The program name is read back up to the next quote when it starts with one, else up to the first blank,
// with no escapes: quote it whole when it is empty or holds a blank.
void acrescentar_programa(std::string& linha, std::string_view programa) {
    if (!programa.empty() && programa.find_first_of(" \t") == std::string_view::npos) {
        linha += programa;
        return;
    }
    linha += '"';
    linha += programa;
    linha += '"';
}

// An argument is quoted when it is empty or holds a blank, a tab, a line break or a quote. Inside quotes,
// a run of backslashes is doubled when a quote follows it (the argument's own quote, written \", or the
// closing quote); elsewhere backslashes stand for themselves.
void acrescentar_argumento(std::string& linha, std::string_view argumento) {
    if (!argumento.empty() && argumento.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        linha += argumento;
        return;
    }
    linha += '"';
    std::size_t barras = 0;
    for (char c : argumento) {
        if (c == '\\') {
            ++barras;
            continue;
        }
        if (c == '"') {
            linha.append(barras * 2 + 1, '\\');
        } else {
            linha.append(barras, '\\');
        }
        barras = 0;
        linha += c;
    }
    linha.append(barras * 2, '\\');
    linha += '"';
}

} // namespace

std::string linha_de_comando_windows(const std::filesystem::path& programa,
                                     const std::vector<std::string>& argumentos) {
    std::string linha;
    std::string nome;
    try {
        const auto u8 = programa.u8string();
        nome.assign(u8.begin(), u8.end());
    } catch (...) {
        nome.clear(); // a name that is not valid Unicode cannot be written as UTF-8
    }
    acrescentar_programa(linha, nome);
    for (const auto& argumento : argumentos) {
        linha += ' ';
        acrescentar_argumento(linha, argumento);
    }
    return linha;
}

} // namespace sistema
