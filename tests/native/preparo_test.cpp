/*
 * Tests for the setup probes. jogo_na_steam takes a Steam root from the fake registry and looks
 * for the game folder under it and under the libraries its list names. jogo_na_epic reads Epic
 * manifests and the install list below the environment's ProgramData value. conferir_preparo joins
 * these with the ArcaneMP check into one JSON result. Each fixture builds its files in a temporary
 * folder, so a case sets only the values and files it needs.
 */
#include "falsos_plataforma.hpp"
#include "preparo/preparo.hpp"

#include <gtest/gtest.h>

namespace {

using sistema::RaizRegistro;

// The three places the Steam probe reads. The cases below show the user key is tried first, then
// the WOW6432Node machine key, then the plain machine key.
constexpr const char* chave_steam_usuario = "Software\\Valve\\Steam";
constexpr const char* chave_steam_wow = "SOFTWARE\\WOW6432Node\\Valve\\Steam";
constexpr const char* chave_steam_maquina = "SOFTWARE\\Valve\\Steam";

// Builds a library list with one block per library, numbered from 0 and holding its path.
// Backslashes and quotes are escaped, so a path a"b is written as a\"b.
std::string vdf_com(const std::vector<std::string>& bibliotecas) {
    std::string texto = "\"libraryfolders\"\n{\n";
    int i = 0;
    for (const auto& biblioteca : bibliotecas) {
        std::string escapado;
        for (char c : biblioteca) {
            if (c == '\\' || c == '"')
                escapado.push_back('\\');
            escapado.push_back(c);
        }
        texto += "\t\"" + std::to_string(i++) + "\"\n\t{\n\t\t\"path\"\t\t\"" + escapado + "\"\n\t}\n";
    }
    return texto + "}\n";
}

class Steam : public ::testing::Test {
protected:
    falsos::PastaTemporaria pasta;
    falsos::Registro registro;
    std::string raiz = pasta.pasta("Steam").string();

    // The probe counts a root or library only when this folder exists under its steamapps/common.
    void instalar_jogo(const std::filesystem::path& biblioteca) {
        std::filesystem::create_directories(biblioteca / "steamapps" / "common" / "Hogwarts Legacy");
    }
};

// No library list exists here, yet the root itself is searched: false before the install, true
// after.
TEST_F(Steam, JogoNaRaizSemListaDeBibliotecas) {
    registro.por(RaizRegistro::usuario_atual, chave_steam_usuario, "SteamPath", raiz);
    EXPECT_FALSE(preparo::jogo_na_steam(registro));
    instalar_jogo(raiz);
    EXPECT_TRUE(preparo::jogo_na_steam(registro));
}

// The first listed library does not exist, and the second has quotes and a space in its name. So a
// missing library is passed over and an escaped path is read back intact.
TEST_F(Steam, JogoNumaBibliotecaDaLista) {
    const auto biblioteca = pasta.pasta("SteamLibrary \"D\"");
    pasta.arquivo("Steam/steamapps/libraryfolders.vdf",
                  vdf_com({(pasta / "vazia").string(), biblioteca.string()}));
    registro.por(RaizRegistro::maquina_local, chave_steam_wow, "InstallPath", raiz);
    EXPECT_FALSE(preparo::jogo_na_steam(registro));
    instalar_jogo(biblioteca);
    EXPECT_TRUE(preparo::jogo_na_steam(registro));
}

// The listed library holds the game, yet the answer stays false until the root has it. With the
// leading bytes, the list's library is not searched, but the root still is.
TEST_F(Steam, ListaMalFormadaAindaTestaARaiz) {
    const auto biblioteca = pasta.pasta("Biblioteca");
    instalar_jogo(biblioteca);
    pasta.arquivo("Steam/steamapps/libraryfolders.vdf", "\xEF\xBB\xBF" + vdf_com({biblioteca.string()}));
    registro.por(RaizRegistro::maquina_local, chave_steam_maquina, "InstallPath", raiz);
    EXPECT_FALSE(preparo::jogo_na_steam(registro));
    instalar_jogo(raiz);
    EXPECT_TRUE(preparo::jogo_na_steam(registro));
}

// The trailing byte keeps the listed library, which holds the game, from being searched. The root
// is empty, so the answer is false.
TEST_F(Steam, ListaQueNaoEUtf8ViraTextoVazio) {
    const auto biblioteca = pasta.pasta("Biblioteca");
    instalar_jogo(biblioteca);
    pasta.arquivo("Steam/steamapps/libraryfolders.vdf", vdf_com({biblioteca.string()}) + "\xFF");
    registro.por(RaizRegistro::usuario_atual, chave_steam_usuario, "SteamPath", raiz);
    EXPECT_FALSE(preparo::jogo_na_steam(registro));
}

// The first place holding a value decides even when that value is only blank space. The
// WOW6432Node key that points at the game is never tried.
TEST_F(Steam, PrimeiroLugarComValorDecideMesmoEmBranco) {
    instalar_jogo(raiz);
    registro.por(RaizRegistro::usuario_atual, chave_steam_usuario, "SteamPath", " \t\u3000");
    registro.por(RaizRegistro::maquina_local, chave_steam_wow, "InstallPath", raiz);
    EXPECT_FALSE(preparo::jogo_na_steam(registro));

    // Now the WOW6432Node key names a missing folder. The plain machine key behind it, which holds
    // the game, is not tried either.
    registro.valores.clear();
    registro.por(RaizRegistro::maquina_local, chave_steam_wow, "InstallPath",
                 (pasta / "nao-existe").string());
    registro.por(RaizRegistro::maquina_local, chave_steam_maquina, "InstallPath", raiz);
    EXPECT_FALSE(preparo::jogo_na_steam(registro));
}

TEST_F(Steam, SemRegistro) {
    EXPECT_FALSE(preparo::jogo_na_steam(registro));
}

// A plain file with the game folder's name does not count.
TEST_F(Steam, PastaDoJogoQueEArquivoNaoConta) {
    pasta.arquivo("Steam/steamapps/common/Hogwarts Legacy", "");
    registro.por(RaizRegistro::usuario_atual, chave_steam_usuario, "SteamPath", raiz);
    EXPECT_FALSE(preparo::jogo_na_steam(registro));
}

class Epic : public ::testing::Test {
protected:
    falsos::PastaTemporaria pasta;
    falsos::Ambiente ambiente;
    std::filesystem::path jogo = pasta.pasta("Jogos/HogwartsLegacy");

    // Points ProgramData into the temporary folder, so manifests and the install list land under
    // pasta/ProgramData/Epic.
    Epic() { ambiente.valores["ProgramData"] = (pasta / "ProgramData").string(); }

    std::string manifesto(const std::filesystem::path& local) {
        return nlohmann::json{{"DisplayName", "Hogwarts Legacy"}, {"InstallLocation", local.string()}}.dump();
    }
    void escrever_manifesto(const std::string& nome, const std::string& texto) {
        pasta.arquivo("ProgramData/Epic/EpicGamesLauncher/Data/Manifests/" + nome, texto);
    }
    void escrever_lista(const std::string& texto) {
        pasta.arquivo("ProgramData/Epic/UnrealEngineLauncher/LauncherInstalled.dat", texto);
    }
};

// The extension matches in any letter case, and the leading bytes before the JSON are accepted
// here, unlike in the Steam list.
TEST_F(Epic, ManifestoComExtensaoEmQualquerCaixaEMarcaDeOrdem) {
    escrever_manifesto("ABC.ITEM", "\xEF\xBB\xBF" + manifesto(jogo));
    EXPECT_TRUE(preparo::jogo_na_epic(ambiente));
}

// Each of these is passed over: an extension that is not the last one, a name that is only the
// extension, another extension, text after the JSON, a trailing comma, a folder that is gone, and
// a folder named like a manifest.
TEST_F(Epic, ManifestosQueNaoContam) {
    escrever_manifesto("a.item.bak", manifesto(jogo));
    escrever_manifesto(".item", manifesto(jogo));
    escrever_manifesto("b.json", manifesto(jogo));
    escrever_manifesto("c.item", manifesto(jogo) + " {}"); // trailing text
    escrever_manifesto("d.item", "{\"DisplayName\":\"Hogwarts Legacy\",\"InstallLocation\":\"x\",}");
    escrever_manifesto("e.item", manifesto(pasta / "Apagado" / "HogwartsLegacy"));
    pasta.pasta("ProgramData/Epic/EpicGamesLauncher/Data/Manifests/pasta.item");
    EXPECT_FALSE(preparo::jogo_na_epic(ambiente));
    // A later manifest that names the existing folder is still found.
    escrever_manifesto("z.item", manifesto(jogo));
    EXPECT_TRUE(preparo::jogo_na_epic(ambiente));
}

// No manifest names an existing folder, so the install list decides. Its second entry names
// "Outro", which exists and is accepted even though that is not the game's folder name.
TEST_F(Epic, ListaDeInstalacoesQuandoNenhumManifestoServe) {
    escrever_manifesto("a.item", manifesto(pasta / "Apagado" / "HogwartsLegacy"));
    const auto outro = pasta.pasta("Outro");
    escrever_lista("\xEF\xBB\xBF" +
                   nlohmann::json{{"InstallationList",
                                   {{{"InstallLocation", (pasta / "x" / "HogwartsLegacy").string()}},
                                    {{"InstallLocation", outro.string()},
                                     {"AppName", "fa4240e57a3c46b39f169041b7811293"}}}}}
                       .dump());
    EXPECT_TRUE(preparo::jogo_na_epic(ambiente));
}

// A listed entry that names a missing folder is refused even when it carries the game's name. An
// object in place of the array is also refused, and so is text after the JSON.
TEST_F(Epic, ListaSemPastaExistenteOuMalFormada) {
    escrever_lista(nlohmann::json{
        {"InstallationList",
         {{{"InstallLocation", (pasta / "sumiu").string()}, {"DisplayName", "Hogwarts Legacy"}}}}}
                       .dump());
    EXPECT_FALSE(preparo::jogo_na_epic(ambiente));
    escrever_lista(nlohmann::json{{"InstallationList", {{"InstallLocation", jogo.string()}}}}.dump());
    EXPECT_FALSE(preparo::jogo_na_epic(ambiente)); // an object, not an array
    escrever_lista("{\"InstallationList\":[{\"InstallLocation\":\"" + jogo.string() + "\"}]} x");
    EXPECT_FALSE(preparo::jogo_na_epic(ambiente));
    escrever_lista("{\"InstallationList\":[{\"InstallLocation\":\"" + jogo.string() + "\"}]}");
    EXPECT_TRUE(preparo::jogo_na_epic(ambiente));
}

// The manifest names the existing game. But with ProgramData unset, or set to an empty value, the
// probe answers false.
TEST_F(Epic, SemProgramDataNadaELido) {
    escrever_manifesto("a.item", manifesto(jogo));
    ambiente.valores.erase("ProgramData");
    EXPECT_FALSE(preparo::jogo_na_epic(ambiente));
    ambiente.valores["ProgramData"] = "";
    EXPECT_FALSE(preparo::jogo_na_epic(ambiente));
}

// With empty fakes every probe is false, and the keys come in the order jogo, steam, epic,
// arcanemp.
TEST(ConferirPreparo, JuntaAsTresSondasNaOrdemDasChaves) {
    falsos::PastaTemporaria pasta;
    falsos::Ambiente ambiente;
    falsos::Registro registro;
    EXPECT_EQ(preparo::para_json(preparo::conferir_preparo(ambiente, registro)).dump(),
              R"({"jogo":false,"steam":false,"epic":false,"arcanemp":false})");

    // Steam and Epic both hold the game; ArcaneMP registered.
    const auto raiz = pasta.pasta("Steam");
    std::filesystem::create_directories(raiz / "steamapps" / "common" / "Hogwarts Legacy");
    registro.por(RaizRegistro::usuario_atual, "Software\\Valve\\Steam", "SteamPath", raiz.string());
    const auto jogo = pasta.pasta("Epic/HogwartsLegacy");
    // This manifest holds only InstallLocation, so Epic counts without a DisplayName.
    pasta.arquivo("PD/Epic/EpicGamesLauncher/Data/Manifests/m.item",
                  nlohmann::json{{"InstallLocation", jogo.string()}}.dump());
    ambiente.valores["ProgramData"] = (pasta / "PD").string();
    const auto cliente = pasta.arquivo("ArcaneMP/ArcaneMPLauncher.exe", "MZ");
    registro.por(RaizRegistro::usuario_atual, "Software\\Classes\\arcanemp\\shell\\open\\command", "",
                 "\"" + cliente.string() + "\" \"%1\"");
    EXPECT_EQ(preparo::para_json(preparo::conferir_preparo(ambiente, registro)).dump(),
              R"({"jogo":true,"steam":true,"epic":true,"arcanemp":true})");

    // Removing the Steam value turns steam false while jogo stays true, because the game is still
    // found through Epic.
    registro.valores.erase({RaizRegistro::usuario_atual, "Software\\Valve\\Steam", "SteamPath"});
    EXPECT_EQ(preparo::para_json(preparo::conferir_preparo(ambiente, registro)).dump(),
              R"({"jogo":true,"steam":false,"epic":true,"arcanemp":true})");
}

} // namespace
