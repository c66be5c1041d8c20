// The desktop shortcut under Wine: the real process runner starts a stand-in powershell.exe placed under a
// temporary SystemRoot; the six arguments must arrive exactly as Windows splits the command line again,
// and the paths travel through the environment.
#include "apoio_win32.hpp"
#include "arcanemp/atalho.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string utf8(const fs::path& p) {
    auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

struct AmbienteFalso : sistema::Ambiente {
    std::map<std::string, fs::path, std::less<>> valores;
    std::optional<fs::path> caminho(std::string_view nome) const override {
        auto achado = valores.find(nome);
        if (achado == valores.end())
            return std::nullopt;
        return achado->second;
    }
    std::optional<std::string> texto(std::string_view nome) const override {
        auto achado = caminho(nome);
        if (!achado)
            return std::nullopt;
        return utf8(*achado);
    }
};

std::string ler(const fs::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
}

TEST(AtalhoWine, ArgumentosEAmbienteExatosPeloCreateProcess) {
    apoio::PastaTemporaria tmp("orvel-atalho");
    const fs::path pasta_ps = *tmp / "Windows" / "System32" / "WindowsPowerShell" / "v1.0";
    fs::create_directories(pasta_ps);
    fs::copy_file(apoio::pasta_programas() / "powershell_falso.exe", pasta_ps / "powershell.exe");
    const fs::path dados = *tmp / "local" / "OrvelRP";
    fs::create_directories(dados);
    AmbienteFalso ambiente;
    ambiente.valores["SystemRoot"] = *tmp / "Windows";
    ambiente.valores["LOCALAPPDATA"] = *tmp / "local";
    SetEnvironmentVariableW(L"ORVEL_ATALHO_PASTA", (*tmp / "outra").c_str());

    // The folder name has a space, an apostrophe and non-ASCII letters, so the target must survive
    // command-line quoting and UTF-8 conversion unchanged.
    const fs::path programa = dados / L"Arcane MP d'\u00e7\u00e3o" / L"ArcaneMPLauncher.exe";
    EXPECT_TRUE(atalho::criar_atalho(ambiente, sistema::processos_do_sistema(), programa));
    // Cleared at once so later cases and tests do not inherit the variable.
    SetEnvironmentVariableW(L"ORVEL_ATALHO_PASTA", nullptr);

    auto visto = json::parse(ler(pasta_ps / "chamada.json"));
    EXPECT_EQ(visto["argumentos"], json({"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                         "-Command", std::string(atalho::script)}));
    EXPECT_EQ(visto["ORVEL_ATALHO_ALVO"], utf8(programa));
    EXPECT_EQ(visto["ORVEL_ATALHO_NOME"], "ArcaneMP.lnk");
    EXPECT_TRUE(visto["ORVEL_ATALHO_PASTA"].is_null() || visto["ORVEL_ATALHO_PASTA"] == "");
    // The marker holding "1" under LOCALAPPDATA/OrvelRP marks success; each later case removes it
    // first so that its absence can be checked.
    EXPECT_EQ(ler(dados / "atalho-arcanemp"), "1");

    // Exit code 1: false and no marker.
    fs::remove(dados / "atalho-arcanemp");
    std::ofstream(pasta_ps / "codigo") << 1;
    EXPECT_FALSE(atalho::criar_atalho(ambiente, sistema::processos_do_sistema(), programa));
    EXPECT_FALSE(fs::exists(dados / "atalho-arcanemp"));

    // A PowerShell that never ends: ended at the limit, false and no marker, no earlier than the limit.
    fs::remove(pasta_ps / "codigo");
    std::ofstream(pasta_ps / "nunca-termina") << "";
    constexpr auto limite = std::chrono::seconds(3);
    const auto inicio = std::chrono::steady_clock::now();
    // The limit is passed explicitly so the hang costs only 3 s.
    EXPECT_FALSE(atalho::criar_atalho(ambiente, sistema::processos_do_sistema(), programa, limite));
    // Elapsed time of at least the limit shows the call waited the full limit rather than giving
    // up early.
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, limite);
    EXPECT_FALSE(fs::exists(dados / "atalho-arcanemp"));
    DWORD pid = 0;
    std::ifstream(pasta_ps / "pid") >> pid;
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(apoio::processo_terminou(pid));
}

} // namespace
