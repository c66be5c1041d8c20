#include "falsos_plataforma.hpp"
#include "sessao/sessao.hpp"

#include <gtest/gtest.h>

namespace {

class Sessao : public ::testing::Test {
protected:
    falsos::Ambiente ambiente;
    falsos::Processos processos;

    Sessao() { ambiente.valores["SystemRoot"] = "D:\\Win"; }

    std::string_view com_saida(std::string saida, int codigo = 0) {
        processos.saida = sistema::Saida{codigo, std::move(saida), "aviso"};
        return sessao::sessao_arcanemp(ambiente, processos);
    }
};

TEST_F(Sessao, RodaOTasklistComCsvSemCabecalhoESemJanela) {
    EXPECT_EQ(com_saida(""), "nada");
    ASSERT_EQ(processos.executadas.size(), 1u);
    const auto& execucao = processos.executadas[0];
    EXPECT_EQ(execucao.programa.string(), "D:\\Win\\System32\\tasklist.exe");
    EXPECT_EQ(execucao.argumentos, (std::vector<std::string>{"/FO", "CSV", "/NH"}));
    EXPECT_TRUE(execucao.sem_janela);
    EXPECT_TRUE(execucao.ambiente_extra.empty());
}

TEST_F(Sessao, JogoVenceOndeQuerQueEsteja) {
    EXPECT_EQ(
        com_saida(
            "\"ArcaneMPLauncher.exe\",\"1\"\r\n\"explorer.exe\",\"2\"\r\n\"HOGWARTSLEGACY.EXE\",\"3\"\r\n"),
        "jogo");
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe\",\"3\"\r\n\"ArcaneMPLauncher.exe\",\"1\"\r\n"), "jogo");
    EXPECT_EQ(com_saida("  \"arcanemplauncher.exe\",\"1\"\r\n"), "arcanemp");
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe"), "jogo"); // a lone opening quote
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe \",\"3\"\r\n"), "nada");
    EXPECT_EQ(com_saida("HogwartsLegacy.exe,\"3\"\r\n"), "nada");
    EXPECT_EQ(com_saida("\"\xFF\xFE\",\"9\"\r\n\"ArcaneMPLauncher.exe\",\"1\"\r\n"), "arcanemp"); // not UTF-8
}

TEST_F(Sessao, FalhasDaoNada) {
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe\",\"3\"\r\n", 1), "nada");
    processos.saida.reset(); // the tool cannot be started
    EXPECT_EQ(sessao::sessao_arcanemp(ambiente, processos), "nada");
}

TEST_F(Sessao, PastaDoWindowsPadraoQuandoSystemRootNaoExiste) {
    ambiente.valores.erase("SystemRoot");
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe\"\r\n"), "jogo");
    ASSERT_EQ(processos.executadas.size(), 1u);
    EXPECT_EQ(processos.executadas[0].programa.string(), "C:\\Windows\\System32\\tasklist.exe");
}

TEST_F(Sessao, SystemRootVazioOuRelativoNuncaRodaDaPastaAtual) {
    for (const char* raiz : {"", "Windows", "\\Windows", "C:Windows", ".\\"}) {
        SCOPED_TRACE(raiz);
        ambiente.valores["SystemRoot"] = raiz;
        EXPECT_EQ(com_saida("\"HogwartsLegacy.exe\"\r\n"), "nada");
    }
    EXPECT_TRUE(processos.executadas.empty());
}

} // namespace
