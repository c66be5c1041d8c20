// Quoting of a Windows command line, checked against a table and against the rules that split it again.
#include "sistema/processos.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using sistema::linha_de_comando_windows;

// Splits a command line as the C run-time and CommandLineToArgvW do: the program name up to the next quote
// or blank, then arguments where 2n backslashes before a quote give n and open or close quotes, 2n+1 give n
// and a literal quote, other backslashes stand for themselves, and "" inside quotes is a literal quote.
std::vector<std::string> separar(const std::string& linha) {
    std::vector<std::string> partes;
    std::size_t i = 0;
    std::string programa;
    if (i < linha.size() && linha[i] == '"') {
        ++i;
        while (i < linha.size() && linha[i] != '"')
            programa += linha[i++];
        if (i < linha.size())
            ++i;
    } else {
        while (i < linha.size() && linha[i] != ' ' && linha[i] != '\t')
            programa += linha[i++];
    }
    partes.push_back(programa);
    for (;;) {
        while (i < linha.size() && (linha[i] == ' ' || linha[i] == '\t'))
            ++i;
        if (i >= linha.size())
            break;
        std::string arg;
        bool aspas = false;
        while (i < linha.size()) {
            const char c = linha[i];
            if (!aspas && (c == ' ' || c == '\t'))
                break;
            if (c == '\\') {
                std::size_t n = 0;
                while (i < linha.size() && linha[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < linha.size() && linha[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (aspas && i + 1 < linha.size() && linha[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                aspas = !aspas;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        partes.push_back(arg);
    }
    return partes;
}

TEST(LinhaDeComandoWindows, Tabela) {
    struct Caso {
        std::vector<std::string> argumentos;
        std::string esperado;
    };
    const std::string p = "C:\\Windows\\System32\\tasklist.exe";
    const std::vector<Caso> casos = {
        {{}, p},
        {{"/FO", "CSV", "/NH"}, p + " /FO CSV /NH"},
        {{""}, p + " \"\""},
        {{"a b"}, p + " \"a b\""},
        {{"a\tb"}, p + " \"a\tb\""},
        {{"linha\nnova"}, p + " \"linha\nnova\""},
        {{"a\"b"}, p + " \"a\\\"b\""},
        {{"\"entre aspas\""}, p + " \"\\\"entre aspas\\\"\""},
        {{"C:\\sem\\espaco\\"}, p + " C:\\sem\\espaco\\"},
        {{"C:\\com espaco\\"}, p + " \"C:\\com espaco\\\\\""},
        {{"C:\\com espaco\\\\"}, p + " \"C:\\com espaco\\\\\\\\\""},
        {{"a\\\\b c"}, p + " \"a\\\\b c\""},
        {{"x\\\"y"}, p + " \"x\\\\\\\"y\""},
        {{"\\\\servidor\\pasta"}, p + " \\\\servidor\\pasta"},
        {{"ação", "日本"}, p + " ação 日本"},
        {{"", "", "z"}, p + " \"\" \"\" z"},
    };
    for (const auto& c : casos) {
        const auto linha = linha_de_comando_windows(p, c.argumentos);
        EXPECT_EQ(linha, c.esperado);
        auto esperado = c.argumentos;
        esperado.insert(esperado.begin(), p);
        EXPECT_EQ(separar(linha), esperado) << linha;
    }
}

TEST(LinhaDeComandoWindows, ProgramaComEspacoVaiEntreAspas) {
    EXPECT_EQ(linha_de_comando_windows("C:\\Program Files\\ArcaneMP\\ArcaneMPLauncher.exe", {}),
              "\"C:\\Program Files\\ArcaneMP\\ArcaneMPLauncher.exe\"");
    EXPECT_EQ(linha_de_comando_windows("C:\\Program Files\\x.exe", {"a"}), "\"C:\\Program Files\\x.exe\" a");
    EXPECT_EQ(separar(linha_de_comando_windows("C:\\Dir Com\\x.exe", {"y z"})),
              (std::vector<std::string>{"C:\\Dir Com\\x.exe", "y z"}));
}

// Any argument survives the trip through the command line, however its blanks, quotes and backslashes fall.
TEST(LinhaDeComandoWindows, QualquerArgumentoVoltaIgual) {
    std::mt19937 gerador(20240611);
    const std::vector<std::string> pecas = {"a", " ", "\t", "\"", "\\", "\\\\", "é", "\n", "b"};
    std::uniform_int_distribution<std::size_t> peca(0, pecas.size() - 1);
    std::uniform_int_distribution<int> tamanho(0, 8);
    for (int rodada = 0; rodada < 2000; ++rodada) {
        std::vector<std::string> argumentos(1 + rodada % 3);
        for (auto& a : argumentos)
            for (int k = tamanho(gerador); k > 0; --k)
                a += pecas[peca(gerador)];
        const auto linha = linha_de_comando_windows("C:\\x.exe", argumentos);
        auto esperado = argumentos;
        esperado.insert(esperado.begin(), "C:\\x.exe");
        ASSERT_EQ(separar(linha), esperado) << linha;
    }
}

} // namespace
