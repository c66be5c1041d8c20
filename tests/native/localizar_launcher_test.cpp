// The launcher locator: the "DisplayIcon" forms it accepts and the install-folder fallbacks.
#include "falsos_plataforma.hpp"
#include "setup/localizar.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using sistema::RaizRegistro;

// caminho_do_icone pulls the executable path out of a DisplayIcon value: surrounding quotes and
// Unicode blanks are dropped, and a trailing ",index" of digits is dropped with the blanks around
// it. A negative or empty index, two lines, an empty quoted path or a path that does not end in
// ".exe" (in any letter case) gives nullopt. A comma followed by more path, as in
// "C:\Jogos,2\...", stays part of the path.
TEST(LocalizarLauncher, FormasDoDisplayIcon) {
    const std::string exe = "C:\\Users\\Ana\\AppData\\Local\\Orvel-RP-Launcher\\orvel-rp-launcher.exe";
    struct Caso {
        std::string valor;
        std::optional<std::string> esperado;
    };
    const Caso casos[] = {
        {"\"" + exe + "\"", exe},
        {exe, exe},
        {"\"" + exe + "\",0", exe},
        {"\"" + exe + "\" , 12 ", exe},
        {exe + ",-1", std::nullopt},
        {exe + ",", std::nullopt},
        {"C:\\Jogos,2\\orvel-rp-launcher.exe", "C:\\Jogos,2\\orvel-rp-launcher.exe"},
        {"C:\\X\\ORVEL-RP-LAUNCHER.EXE", "C:\\X\\ORVEL-RP-LAUNCHER.EXE"},
        {"\"C:\\X\\orvel-rp-launcher.exe \"", "C:\\X\\orvel-rp-launcher.exe"},
        {"\u00a0\u3000\"C:\\X\\a.Exe\"\u2029", "C:\\X\\a.Exe"},
        {"C:\\X\\orvel-rp-launcher.exe\nC:\\X\\icone.ico", std::nullopt},
        {"C:\\X\\orvel-rp-launcher.ico", std::nullopt},
        {"\"\"", std::nullopt},
        {".exe", ".exe"},
        {"", std::nullopt},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(setup::caminho_do_icone(caso.valor), caso.esperado) << caso.valor;
}

// Fixture over a temporary folder and fake registry and environment; all paths it builds live
// under that folder.
class Locador : public ::testing::Test {
protected:
    falsos::PastaTemporaria pasta;
    falsos::Registro registro;
    falsos::Ambiente ambiente;

    // The default install folder the locator derives from the fake LOCALAPPDATA.
    std::filesystem::path pasta_instalacao() const { return pasta / "local" / "Orvel-RP-Launcher"; }
    // Writes the value under the uninstall key of the current-user root, where the locator reads
    // it first.
    void display_icon(const std::string& valor) {
        registro.por(RaizRegistro::usuario_atual, std::string(setup::chave_desinstalacao), "DisplayIcon",
                     valor);
    }
    std::optional<std::filesystem::path> localizar() const {
        return setup::localizar_launcher(registro, ambiente);
    }
};

// An entry that points to an existing file wins even when the default folder also holds the
// launcher; the first registry read names the uninstall key.
TEST_F(Locador, EntradaDeDesinstalacaoVemPrimeiro) {
    ambiente.valores["LOCALAPPDATA"] = (pasta / "local").string();
    pasta.arquivo("local/Orvel-RP-Launcher/orvel-rp-launcher.exe", "MZ");
    const auto outro = pasta.arquivo("Outra Pasta/orvel-rp-launcher.exe", "MZ");
    display_icon("\"" + outro.string() + "\"");
    EXPECT_EQ(localizar(), outro);
    ASSERT_FALSE(registro.lidos.empty());
    EXPECT_EQ(std::get<1>(registro.lidos.front()),
              "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvel-RP-Launcher");
}

// With no entry, the candidates are the two file names in the default folder, capitalised name
// first, and localizar returns the first one that exists, so adding the capitalised file changes
// the result.
TEST_F(Locador, SemEntradaUsaAPastaPadraoNaOrdemDosDoisNomes) {
    ambiente.valores["LOCALAPPDATA"] = (pasta / "local").string();
    EXPECT_EQ(setup::candidatos_launcher(registro, ambiente),
              (std::vector{pasta_instalacao() / "Orvel-RP-Launcher.exe",
                           pasta_instalacao() / "orvel-rp-launcher.exe"}));
    EXPECT_EQ(localizar(), std::nullopt);

    pasta.arquivo("local/Orvel-RP-Launcher/orvel-rp-launcher.exe", "MZ");
    EXPECT_EQ(localizar(), pasta_instalacao() / "orvel-rp-launcher.exe");
    pasta.arquivo("local/Orvel-RP-Launcher/Orvel-RP-Launcher.exe", "MZ");
    EXPECT_EQ(localizar(), pasta_instalacao() / "Orvel-RP-Launcher.exe");
}

// An entry that names a deleted file or a folder ending in ".exe" is passed over, and the lookup
// still falls back to the default folder once the file exists there.
TEST_F(Locador, EntradaQueApontaParaArquivoApagadoOuPasta) {
    ambiente.valores["LOCALAPPDATA"] = (pasta / "local").string();
    display_icon((pasta / "apagado" / "orvel-rp-launcher.exe").string());
    EXPECT_EQ(localizar(), std::nullopt);

    pasta.pasta("pasta.exe");
    display_icon((pasta / "pasta.exe").string());
    EXPECT_EQ(localizar(), std::nullopt);

    pasta.arquivo("local/Orvel-RP-Launcher/orvel-rp-launcher.exe", "MZ");
    EXPECT_EQ(localizar(), pasta_instalacao() / "orvel-rp-launcher.exe");
}

// A symbolic link to the executable is accepted and returned as the link path, not as its target.
TEST_F(Locador, LinkParaOExecutavelConta) {
    const auto alvo = pasta.arquivo("real/orvel-rp-launcher.exe", "MZ");
    std::filesystem::create_symlink(alvo, pasta / "link.exe");
    display_icon((pasta / "link.exe").string());
    EXPECT_EQ(localizar(), pasta / "link.exe");
}

TEST_F(Locador, SemLocalAppDataNemEntradaNaoAchaNada) {
    pasta.arquivo("local/Orvel-RP-Launcher/orvel-rp-launcher.exe", "MZ");
    // A file that does exist under the temporary folder is not found, because with no LOCALAPPDATA
    // there is no default folder to look in.
    EXPECT_TRUE(setup::candidatos_launcher(registro, ambiente).empty());
    EXPECT_EQ(localizar(), std::nullopt);
}

// An empty (or relative) LOCALAPPDATA must not make the fallbacks relative to the current folder, where a
// downloaded file could sit under the launcher's name; a relative "DisplayIcon" is refused the same way.
TEST_F(Locador, NadaRelativoAPastaAtual) {
    // These two files sit where a lookup relative to the current folder would find them, for both
    // the fallbacks and a relative entry.
    pasta.arquivo("Orvel-RP-Launcher/orvel-rp-launcher.exe", "MZ");
    pasta.arquivo("orvel-rp-launcher.exe", "MZ");
    const auto antes = std::filesystem::current_path();
    std::filesystem::current_path(pasta.caminho());

    for (const char* valor : {"", "."}) {
        ambiente.valores["LOCALAPPDATA"] = valor;
        EXPECT_TRUE(setup::candidatos_launcher(registro, ambiente).empty()) << valor;
        EXPECT_EQ(localizar(), std::nullopt) << valor;
    }
    display_icon("orvel-rp-launcher.exe");
    EXPECT_EQ(localizar(), std::nullopt);

    // Only EXPECT checks come before this line, so the folder is always restored for the tests
    // that follow.
    std::filesystem::current_path(antes);
}

} // namespace
