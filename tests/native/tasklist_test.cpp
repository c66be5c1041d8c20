/*
 * Tests tasklist::nomes_de_processo on CSV-style output. On each line, after leading spaces and
 * tabs, a field must open with a quote. Its name runs to the next quote, or to the end of the line
 * when it is never closed. Only ASCII letters are lowercased, and nothing inside the quotes is
 * trimmed.
 */
#include "sessao/tasklist.hpp"

#include <gtest/gtest.h>

namespace {

using Lista = std::vector<std::string>;

TEST(NomesDeProcesso, LeOPrimeiroCampoDeCadaLinha) {
    struct Caso {
        const char* nome;
        std::string saida;
        Lista esperado;
    };
    // CR before LF is not part of a name: in the unclosed-quote case the name ends before "\r". A
    // line is skipped when its first field is unquoted, even if a quoted field follows. Empty
    // lines are skipped, while empty quotes and repeated names are kept.
    const std::vector<Caso> casos = {
        {"CRLF e caixa",
         "\"System Idle Process\",\"0\",\"Services\",\"0\",\"8 K\"\r\n"
         "\"HogwartsLegacy.exe\",\"4242\",\"Console\",\"1\",\"9.000.000 K\"\r\n",
         {"system idle process", "hogwartslegacy.exe"}},
        {"só LF, última linha sem fim", "\"a.exe\",\"1\"\n\"B.EXE\",\"2\"", {"a.exe", "b.exe"}},
        {"espaços e tabs antes da aspa", "  \t\"ArcaneMPLauncher.exe\",\"7\"\r\n", {"arcanemplauncher.exe"}},
        {"linha sem aspa no começo não conta",
         "INFORMAÇÕES: não há tarefas em execução.\r\nx,\"a.exe\"\r\n\r\n",
         {}},
        {"aspa sem fechamento: resto da linha",
         "\"HogwartsLegacy.exe\r\n\"b.exe\"\r\n",
         {"hogwartslegacy.exe", "b.exe"}},
        {"nada é aparado entre as aspas",
         "\" hogwartslegacy.exe\",\"1\"\n\"hogwartslegacy.exe \"\n",
         {" hogwartslegacy.exe", "hogwartslegacy.exe "}},
        {"só letras ASCII mudam de caixa", "\"ÁRVORE.EXE\"\n", {"Árvore.exe"}},
        {"aspas vazias", "\"\",\"1\"\n", {""}},
        {"saída vazia", "", {}},
        {"duplicados ficam", "\"a\"\n\"a\"\n", {"a", "a"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(tasklist::nomes_de_processo(caso.saida), caso.esperado);
    }
}

} // namespace
