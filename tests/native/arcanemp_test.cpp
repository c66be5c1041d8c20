#include "arcanemp.hpp"
#include "falsos_plataforma.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AbrirPrograma, IniciaNaPastaDoProgramaSemArgumentosESemEsperar) {
    falsos::Processos processos;
    const auto programa = std::filesystem::path("/jogos/ArcaneMP/ArcaneMPLauncher.exe");
    EXPECT_TRUE(arcanemp::abrir_programa(processos, programa));
    ASSERT_EQ(processos.iniciadas.size(), 1u);
    const auto& feita = processos.iniciadas[0];
    EXPECT_EQ(feita.programa, programa);
    ASSERT_TRUE(feita.pasta.has_value());
    EXPECT_EQ(*feita.pasta, std::filesystem::path("/jogos/ArcaneMP"));
    EXPECT_TRUE(feita.argumentos.empty());
    EXPECT_TRUE(feita.ambiente_extra.empty());
    EXPECT_FALSE(feita.sem_janela); // default creation flags, unlike the tool runs
    EXPECT_TRUE(processos.executadas.empty());
}

TEST(AbrirPrograma, CaminhoSemPastaOuRelativoNaoIniciaNada) {
    falsos::Processos processos;
    for (const char* caminho : {"", "/", "ArcaneMPLauncher.exe", "sub/ArcaneMPLauncher.exe"}) {
        SCOPED_TRACE(caminho);
        EXPECT_FALSE(arcanemp::abrir_programa(processos, caminho));
    }
    EXPECT_TRUE(processos.iniciadas.empty());
}

TEST(AbrirPrograma, FalhaAoCriarOProcessoDaFalso) {
    falsos::Processos processos;
    processos.iniciar_falha = true;
    EXPECT_FALSE(arcanemp::abrir_programa(processos, "/jogos/ArcaneMP/ArcaneMPLauncher.exe"));
}

} // namespace
