/*
 * Tests for the ArcaneMP protocol check. programa_do_comando takes the program path out of a
 * registered open command. arcanemp_registrado reads that command from three registry places in
 * turn and answers true once one of them names an existing program file.
 */
#include "falsos_plataforma.hpp"
#include "preparo/protocolo.hpp"

#include <gtest/gtest.h>

namespace {

using sistema::RaizRegistro;

// The same subkey is read under the current user and the local machine; under the classes root the
// key has no Software\Classes prefix.
constexpr const char* chave_usuario = "Software\\Classes\\arcanemp\\shell\\open\\command";
constexpr const char* chave_classes = "arcanemp\\shell\\open\\command";

TEST(ProgramaDoComando, FormasComEntreAspasESemAspas) {
    struct Caso {
        const char* nome;
        const char* comando;
        std::optional<std::string> esperado;
    };
    // Quoted: the text inside the quotes, trimmed, must end in .exe. Unquoted: the path ends at
    // the first ".exe" in any letter case, even inside a longer name, so C:\a.exeb.exe gives
    // C:\a.exe. Empty quotes, an unclosed quote, no .exe or blank text give nothing.
    const std::vector<Caso> casos = {
        {"entre aspas com \"%1\"", R"("C:\Arcane MP\ArcaneMPLauncher.exe" "%1")",
         "C:\\Arcane MP\\ArcaneMPLauncher.exe"},
        {"entre aspas com espaços em volta", "  \t\"C:\\A\\x.exe\"  ", "C:\\A\\x.exe"},
        {"aspas com espaços por dentro", "\" C:\\A\\x.exe \" %1", "C:\\A\\x.exe"},
        {"sem aspas com espaços e .EXE", "C:\\Program Files\\Arcane MP\\ARCANEMPLAUNCHER.EXE --url %1",
         "C:\\Program Files\\Arcane MP\\ARCANEMPLAUNCHER.EXE"},
        {"sem aspas: termina no primeiro .exe", "C:\\ferramentas.exe\\ArcaneMPLauncher.exe %1",
         "C:\\ferramentas.exe"},
        {"sem aspas, .exe colado em mais texto", "C:\\a.exeb.exe", "C:\\a.exe"},
        {"entre aspas para um .bat", R"("C:\A\abrir.bat" "%1")", std::nullopt},
        {"aspas sem fechamento", R"("C:\A\ArcaneMPLauncher.exe %1)", std::nullopt},
        {"aspas vazias", R"("" C:\A\x.exe)", std::nullopt},
        {"sem .exe", "C:\\A\\ArcaneMPLauncher %1", std::nullopt},
        {"vazio", "", std::nullopt},
        {"só espaços", " \u00A0 ", std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(protocolo::programa_do_comando(caso.comando), caso.esperado);
    }
}

class ArcanempRegistrado : public ::testing::Test {
protected:
    falsos::PastaTemporaria pasta;
    falsos::Registro registro;
    std::string programa = pasta.arquivo("Arcane MP/ArcaneMPLauncher.EXE", "MZ").string();
};

TEST_F(ArcanempRegistrado, ComandoEntreAspasParaProgramaExistente) {
    registro.por(RaizRegistro::usuario_atual, chave_usuario, "", "\"" + programa + "\" \"%1\"");
    EXPECT_TRUE(protocolo::arcanemp_registrado(registro));
}

// Unquoted path with a space in a folder name and an upper-case .EXE, found under the classes
// root.
TEST_F(ArcanempRegistrado, ComandoSemAspasComEspacosEArgumentos) {
    registro.por(RaizRegistro::classes, chave_classes, "", programa + " --entrar %1");
    EXPECT_TRUE(protocolo::arcanemp_registrado(registro));
}

// A place whose program is gone does not stop the search; the next place's existing program is
// enough.
TEST_F(ArcanempRegistrado, ProgramaApagadoNoUsuarioMasExistenteNaMaquina) {
    registro.por(RaizRegistro::usuario_atual, chave_usuario, "",
                 "\"" + (pasta / "sumiu.exe").string() + "\"");
    registro.por(RaizRegistro::maquina_local, chave_usuario, "", "\"" + programa + "\"");
    EXPECT_TRUE(protocolo::arcanemp_registrado(registro));
}

// ferramentas.exe/ArcaneMPLauncher.exe exists, but the unquoted command is cut at the folder's
// ".exe", which is not a file. So none of the three places counts.
TEST_F(ArcanempRegistrado, LugaresQueNaoContam) {
    const auto lote = pasta.arquivo("abrir.bat", "@echo off");
    const auto pasta_exe = pasta.pasta("ferramentas.exe");
    pasta.arquivo("ferramentas.exe/ArcaneMPLauncher.exe", "MZ");
    // A batch file, then a quote that never closes, then an unquoted command whose first ".exe" is a folder.
    registro.por(RaizRegistro::usuario_atual, chave_usuario, "", "\"" + lote.string() + "\" \"%1\"");
    registro.por(RaizRegistro::maquina_local, chave_usuario, "", "\"" + programa + " %1");
    registro.por(RaizRegistro::classes, chave_classes, "", pasta_exe.string() + "/ArcaneMPLauncher.exe %1");
    EXPECT_FALSE(protocolo::arcanemp_registrado(registro));
}

// Environment variables in the command are taken literally, so the named path does not exist.
TEST_F(ArcanempRegistrado, VariaveisNaoSaoExpandidas) {
    registro.por(RaizRegistro::usuario_atual, chave_usuario, "",
                 "\"%LOCALAPPDATA%/ArcaneMPLauncher.exe\" \"%1\"");
    EXPECT_FALSE(protocolo::arcanemp_registrado(registro));
}

TEST_F(ArcanempRegistrado, NenhumRegistro) {
    EXPECT_FALSE(protocolo::arcanemp_registrado(registro));
    // The three places in order, each the key's default value.
    using Chave = falsos::Registro::Chave;
    EXPECT_EQ(registro.lidos, (std::vector<Chave>{{RaizRegistro::usuario_atual, chave_usuario, ""},
                                                  {RaizRegistro::maquina_local, chave_usuario, ""},
                                                  {RaizRegistro::classes, chave_classes, ""}}));
}

} // namespace
