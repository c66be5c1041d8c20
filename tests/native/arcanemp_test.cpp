/*
 * Tests for the ArcaneMP client: `abrir_programa` starting a program through fake processes,
 * `%NAME%` expansion against a fake environment, `pastas_de_busca` building the search folders
 * from that environment and the user shell folders in a fake registry, `encontrar_programa`
 * walking real temporary folders, and `procurar_arcanemp` joining these to answer "nao_achou",
 * "aberto" or "erro". The fakes record what was started and which registry values were read, so
 * order and count can be checked.
 */
#include "arcanemp/cliente.hpp"
#include "falsos_plataforma.hpp"
#include "sistema/arquivos.hpp"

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
    // Nothing goes through the fake's run-and-wait list; the program is only started.
    EXPECT_TRUE(processos.executadas.empty());
}

TEST(AbrirPrograma, CaminhoSemPastaOuRelativoNaoIniciaNada) {
    falsos::Processos processos;
    // An empty path, the root alone and relative paths are all refused before any start is tried.
    for (const char* caminho : {"", "/", "ArcaneMPLauncher.exe", "sub/ArcaneMPLauncher.exe"}) {
        SCOPED_TRACE(caminho);
        EXPECT_FALSE(arcanemp::abrir_programa(processos, caminho));
    }
    EXPECT_TRUE(processos.iniciadas.empty());
}

TEST(AbrirPrograma, FalhaAoCriarOProcessoDaFalso) {
    falsos::Processos processos;
    // The fake reports a failed start; `abrir_programa` must pass that on as false.
    processos.iniciar_falha = true;
    EXPECT_FALSE(arcanemp::abrir_programa(processos, "/jogos/ArcaneMP/ArcaneMPLauncher.exe"));
}

} // namespace

namespace {

namespace fs = std::filesystem;
using sistema::RaizRegistro;

constexpr const char* chave_pastas =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// The value name under which the test places the Downloads folder, read before "Desktop" and
// "Personal".
constexpr const char* valor_downloads = "{374DE290-123F-4565-9164-39C4925E467B}";

TEST(ExpandirVariaveis, Exemplos) {
    falsos::Ambiente ambiente;
    ambiente.valores = {{"USERPROFILE", "C:\\Users\\ana"}, {"A", "1"}, {"B", "2"}, {"VAZIA", ""}};
    struct Caso {
        const char* texto;
        const char* esperado;
    };
    // A name is expanded only between a pair of percent signs and only if the environment has it.
    // In "%A%B%", A gives "1" and "B%" has no opening sign left, so "1B%". In "%%USERPROFILE%",
    // the empty name between the first two signs stays as "%", and the rest expands. Unknown names
    // stay as written; an empty value vanishes.
    const std::vector<Caso> casos = {
        {"%USERPROFILE%\\Downloads", "C:\\Users\\ana\\Downloads"},
        {"%SEM_ESSA%\\x", "%SEM_ESSA%\\x"},
        {"100%", "100%"},
        {"a%%b", "a%%b"},
        {"%%USERPROFILE%", "%C:\\Users\\ana"},
        {"%A%%B%", "12"},
        {"%A%B%", "1B%"},
        {"x%VAZIA%y", "xy"},
        {"%", "%"},
        {"%%", "%%"},
        {"%%%", "%%%"},
        {"", ""},
        {"sem variáveis", "sem variáveis"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(arcanemp::expandir_variaveis(ambiente, caso.texto), caso.esperado) << caso.texto;
}

TEST(PastasDeBusca, OrdemEUmaVezCadaPasta) {
    falsos::Ambiente ambiente;
    falsos::Registro registro;
    EXPECT_TRUE(arcanemp::pastas_de_busca(ambiente, registro).empty());
    // Cleared so the count below covers only the second call.
    registro.lidos.clear();

    ambiente.valores = {{"LOCALAPPDATA", "/l"}, {"USERPROFILE", "/home/ana"}};
    // The leading space and the trailing no-break space are trimmed, giving "/home/ana/Downloads".
    registro.por(RaizRegistro::usuario_atual, chave_pastas, valor_downloads,
                 " %USERPROFILE%/Downloads\u00A0");
    registro.por(RaizRegistro::usuario_atual, chave_pastas, "Desktop", "/HOME/ANA/Desktop");
    registro.por(RaizRegistro::usuario_atual, chave_pastas, "Personal", "/home/ana/Documents/");
    // The local folder comes first. "/HOME/ANA/Desktop" and both spellings of Documents stay: case
    // and a trailing slash make distinct entries here.
    EXPECT_EQ(arcanemp::pastas_de_busca(ambiente, registro),
              (std::vector<fs::path>{"/l/OrvelRP/ArcaneMP", "/home/ana/Downloads", "/HOME/ANA/Desktop",
                                     "/home/ana/Documents/", "/home/ana/Documents"}));
    // The values are read from the current user's key, in this order.
    ASSERT_EQ(registro.lidos.size(), 3u);
    EXPECT_EQ(std::get<2>(registro.lidos[0]), valor_downloads);
    EXPECT_EQ(std::get<2>(registro.lidos[1]), "Desktop");
    EXPECT_EQ(std::get<2>(registro.lidos[2]), "Personal");
}

TEST(PastasDeBusca, ValoresVaziosSomemEVariaveisDesconhecidasFicam) {
    falsos::Ambiente ambiente;
    falsos::Registro registro;
    ambiente.valores = {{"LOCALAPPDATA", ""}, {"USERPROFILE", ""}};
    registro.por(RaizRegistro::usuario_atual, chave_pastas, valor_downloads, " \t ");
    registro.por(RaizRegistro::usuario_atual, chave_pastas, "Desktop", "%VAZIA%");
    registro.por(RaizRegistro::usuario_atual, chave_pastas, "Personal", "%NAO_EXISTE%/Jogos");
    ambiente.valores["VAZIA"] = "";
    // Empty LOCALAPPDATA gives no local folder; blank and empty-expanding values are dropped,
    // while an unknown variable is kept literally. VAZIA is set after the registry values because
    // they are only expanded when `pastas_de_busca` runs.
    EXPECT_EQ(arcanemp::pastas_de_busca(ambiente, registro), (std::vector<fs::path>{"%NAO_EXISTE%/Jogos"}));
}

// Real folders and links in a temporary folder, walked through the system's own listing.
class Busca : public ::testing::Test {
protected:
    falsos::PastaTemporaria pasta;
    const sistema::Arquivos& arquivos = sistema::arquivos_do_sistema();

    std::optional<fs::path> achar(std::vector<fs::path> pastas) {
        return arcanemp::encontrar_programa(arquivos, pastas);
    }
    // Each copy is a small file whose content is "MZ"; only its name and place matter to the
    // search.
    fs::path copia(const fs::path& relativo) { return pasta.arquivo(relativo, "MZ"); }
};

TEST_F(Busca, NaPastaAntesDasSubpastasEMaisRasoPrimeiro) {
    copia("raiz/a/b/ArcaneMPLauncher.exe");
    const auto rasa = copia("raiz/z/ArcaneMPLauncher.exe");
    // "a" sorts before "z", but z's copy is one level deep and a/b's is two, so the shallower one
    // wins.
    EXPECT_EQ(achar({pasta / "raiz"}), rasa);
    const auto direta = copia("raiz/ArcaneMPLauncher.exe");
    EXPECT_EQ(achar({pasta / "raiz"}), direta);
}

TEST_F(Busca, TresNiveisAbaixoSimQuatroNao) {
    copia("raiz/a/b/c/d/ArcaneMPLauncher.exe");
    // "d" is four levels below "raiz", past the limit; x/y/z is three and is found.
    EXPECT_EQ(achar({pasta / "raiz"}), std::nullopt);
    const auto tres = copia("raiz/x/y/z/ArcaneMPLauncher.exe");
    EXPECT_EQ(achar({pasta / "raiz"}), tres);
}

TEST_F(Busca, IrmasEmOrdemDeBytes) {
    copia("raiz/alfa/ArcaneMPLauncher.exe");
    copia("raiz/beta/ArcaneMPLauncher.exe");
    copia("raiz/Árvore/ArcaneMPLauncher.exe"); // UTF-8 bytes above every ASCII letter
    const auto maiuscula = copia("raiz/Beta/ArcaneMPLauncher.exe");
    // Byte order puts "Beta" (0x42) before "alfa" and "beta"; after it is removed, "2" (0x32)
    // comes first.
    EXPECT_EQ(achar({pasta / "raiz"}), maiuscula);
    fs::remove_all(pasta / "raiz" / "Beta");
    copia("raiz/2/ArcaneMPLauncher.exe");
    EXPECT_EQ(achar({pasta / "raiz"}), pasta / "raiz/2/ArcaneMPLauncher.exe");
}

// Folders are walked level by level in the order they were listed, so raiz/a/z is reached before
// raiz/b/a.
TEST_F(Busca, SubpastasDasPrimeirasPastasAntesDasIrmasMaisFundas) {
    // Level 2 under "a" comes before level 2 under "b", whatever their names.
    copia("raiz/b/a/ArcaneMPLauncher.exe");
    const auto primeira = copia("raiz/a/z/ArcaneMPLauncher.exe");
    EXPECT_EQ(achar({pasta / "raiz"}), primeira);
}

TEST_F(Busca, CadaPastaDeBuscaInteiraAntesDaProxima) {
    copia("Downloads/ArcaneMPLauncher.exe");
    const auto funda = copia("dados/ArcaneMP/cliente/x/ArcaneMPLauncher.exe");
    // "dados/ArcaneMP" is walked to its full depth before Downloads is looked at; a missing folder
    // is skipped.
    EXPECT_EQ(achar({pasta / "dados/ArcaneMP", pasta / "Downloads"}), funda);
    EXPECT_EQ(achar({pasta / "nao-existe", pasta / "Downloads"}), pasta / "Downloads/ArcaneMPLauncher.exe");
}

TEST_F(Busca, SoONomeExatoEmQualquerCaixaASCII) {
    copia("raiz/ArcaneMPLauncher.exe.lnk");
    copia("raiz/ArcaneMPLauncher (1).exe");
    copia("raiz/ArcaneMPLauncher.ex");
    copia("raiz/ArcaneMPLauncher.exe.exe");
    // Only the exact file name counts; near names with extra or missing characters never match.
    EXPECT_EQ(achar({pasta / "raiz"}), std::nullopt);
    // A folder of that name is not a match, but is walked into.
    const auto dentro = copia("raiz/ArcaneMPLauncher.exe/ArcaneMPLauncher.exe");
    EXPECT_EQ(achar({pasta / "raiz"}), dentro);
    const auto maiusculas = copia("raiz/ARCANEMPLAUNCHER.EXE");
    EXPECT_EQ(achar({pasta / "raiz"}), maiusculas);
}

TEST_F(Busca, LinksNuncaSaoSeguidosNemAchados) {
    const auto fora = copia("fora/ArcaneMPLauncher.exe");
    pasta.pasta("raiz");
    fs::create_symlink(fora, pasta / "raiz" / "ArcaneMPLauncher.exe");
    fs::create_directory_symlink(pasta / "fora", pasta / "raiz" / "atalho");
    // Neither links to files nor links to folders are matched or entered.
    fs::create_directory_symlink(pasta / "raiz", pasta / "raiz" / "laco"); // would loop if followed
    EXPECT_EQ(achar({pasta / "raiz"}), std::nullopt);
    // The search folder itself may be a link: it is listed.
    fs::create_directory_symlink(pasta / "fora", pasta / "link-de-busca");
    EXPECT_EQ(achar({pasta / "link-de-busca"}), pasta / "link-de-busca" / "ArcaneMPLauncher.exe");
}

TEST_F(Busca, ComandoAbreAPrimeiraCopiaENaoTentaOutra) {
    falsos::Ambiente ambiente;
    falsos::Registro registro;
    falsos::Processos processos;
    // With no environment values there are no folders to search.
    EXPECT_EQ(arcanemp::procurar_arcanemp(ambiente, registro, arquivos, processos), "nao_achou");

    ambiente.valores = {{"LOCALAPPDATA", (pasta / "local").string()},
                        {"USERPROFILE", (pasta / "perfil").string()}};
    EXPECT_EQ(arcanemp::procurar_arcanemp(ambiente, registro, arquivos, processos), "nao_achou");
    const auto baixada = copia("perfil/Downloads/ArcaneMP-1.0/client/ArcaneMPLauncher.exe");
    copia("perfil/Desktop/ArcaneMPLauncher.exe");
    // Downloads comes before Desktop, so the copy two levels inside Downloads is opened and the
    // Desktop one is left alone.
    EXPECT_EQ(arcanemp::procurar_arcanemp(ambiente, registro, arquivos, processos), "aberto");
    ASSERT_EQ(processos.iniciadas.size(), 1u);
    EXPECT_EQ(processos.iniciadas[0].programa, baixada);
    EXPECT_EQ(processos.iniciadas[0].pasta, baixada.parent_path());

    const auto instalada = copia("local/OrvelRP/ArcaneMP/ArcaneMPLauncher.exe");
    processos.iniciar_falha = true;
    EXPECT_EQ(arcanemp::procurar_arcanemp(ambiente, registro, arquivos, processos), "erro");
    ASSERT_EQ(processos.iniciadas.size(), 2u);
    // The local folder now comes first; its start fails, and no other copy is tried: exactly one
    // more start is recorded.
    EXPECT_EQ(processos.iniciadas[1].programa, instalada);
}

} // namespace
