/*
 * Splits a Windows parameter string into arguments by the backslash and quote rules of Windows
 * command lines. It walks the text once, with flags for being inside an argument and inside
 * quotes.
 */
#include "sistema/iniciador_shell.hpp"

namespace sistema {

std::vector<std::string> dividir_parametros_windows(std::string_view parametros) {
    std::vector<std::string> argumentos;
    std::string atual;
    bool em_argumento = false, entre_aspas = false;
    std::size_t i = 0;
    while (i < parametros.size()) {
        const char c = parametros[i];
        // A run of blanks ends at most one argument, because em_argumento is already false after
        // the first.
        if ((c == ' ' || c == '\t') && !entre_aspas) {
            if (em_argumento)
                argumentos.push_back(std::move(atual));
            atual.clear();
            em_argumento = false;
            ++i;
            continue;
        }
        // Setting this before the quote test keeps an empty quoted argument: a "" b gives "a", "",
        // "b".
        em_argumento = true;
        if (c == '\\') {
            std::size_t barras = 0;
            while (i < parametros.size() && parametros[i] == '\\') {
                ++barras;
                ++i;
            }
            // Example: three backslashes and a quote give one backslash and a literal quote. Two
            // backslashes and a quote give one backslash, and the quote then toggles quoting.
            if (i < parametros.size() && parametros[i] == '"') {
                atual.append(barras / 2, '\\');
                if (barras % 2 == 1) {
                    atual += '"';
                    ++i;
                }
            } else {
                atual.append(barras, '\\');
            }
            // After an even run, the quote is left unconsumed so that the next pass toggles
            // quoting.
            continue;
        }
        if (c == '"') {
            // Inside quotes, a doubled quote stands for one quote.
            if (entre_aspas && i + 1 < parametros.size() && parametros[i + 1] == '"') {
                atual += '"';
                i += 2;
                continue;
            }
            entre_aspas = !entre_aspas;
            ++i;
            continue;
        }
        atual += c;
        ++i;
    }
    // An unclosed quote still yields the argument read so far.
    if (em_argumento)
        argumentos.push_back(std::move(atual));
    return argumentos;
}

} // namespace sistema
