// The desktop shortcut through a stand-in for Windows PowerShell placed under a temporary SystemRoot.
#include "arcanemp/atalho.hpp"
#include "falsos_plataforma.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using falsos::ler;

class Atalho : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_powershell = tmp / "Windows" / "System32" / "WindowsPowerShell" / "v1.0";
        fs::create_directories(pasta_powershell);
        fs::copy_file(fs::path(ORVEL_BIN) / "programas" / "powershell_falso",
                      pasta_powershell / "powershell.exe");
        ambiente.valores["SystemRoot"] = (tmp / "Windows").string();
        ambiente.valores["LOCALAPPDATA"] = (tmp / "local").string();
        fs::create_directories(dados());
        // Set in the launcher's own environment: the child must not see it.
        setenv("ORVEL_ATALHO_PASTA", (tmp / "outra-pasta").c_str(), 1);
    }
    void TearDown() override { unsetenv("ORVEL_ATALHO_PASTA"); }

    fs::path dados() const { return tmp / "local" / "OrvelRP"; }
    fs::path marcador() const { return dados() / "atalho-arcanemp"; }
    fs::path chamada() const { return pasta_powershell / "chamada.json"; }
    void codigo(int c) {
        tmp.arquivo(fs::relative(pasta_powershell / "codigo", tmp.caminho()), std::to_string(c));
    }
    bool rodou() const { return fs::exists(chamada()); }
    void esquecer() { fs::remove(chamada()); }

    falsos::PastaTemporaria tmp;
    falsos::Ambiente ambiente;
    fs::path pasta_powershell;
    const sistema::Processos& processos = sistema::processos_do_sistema();
};

TEST(AtalhoScript, OScriptDeUmaLinha) {
    EXPECT_EQ(atalho::script.size(), 348u);
    EXPECT_EQ(atalho::script.find('\n'), std::string_view::npos);
}

TEST_F(Atalho, ArgumentosEAmbienteExatosEMarcadorNoCodigoZero) {
    const fs::path programa = dados() / "ArcaneMP com espaço e 'aspas'" / "ArcaneMPLauncher.exe";
    EXPECT_TRUE(atalho::criar_atalho(ambiente, processos, programa));
    ASSERT_TRUE(rodou());
    auto visto = json::parse(ler(chamada()));
    EXPECT_EQ(visto["argumentos"], json({"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                         "-Command", std::string(atalho::script)}));
    EXPECT_EQ(visto["ORVEL_ATALHO_ALVO"], programa.string());
    EXPECT_EQ(visto["ORVEL_ATALHO_NOME"], "ArcaneMP.lnk");
    // Emptied for the child, so the script falls back to the Desktop.
    EXPECT_TRUE(visto["ORVEL_ATALHO_PASTA"].is_null() || visto["ORVEL_ATALHO_PASTA"] == "");
    EXPECT_EQ(ler(marcador()), "1");
    // The launcher's own environment is unchanged.
    EXPECT_EQ(std::string(std::getenv("ORVEL_ATALHO_PASTA")), (tmp / "outra-pasta").string());
}

TEST_F(Atalho, CodigoDiferenteDeZeroNaoEscreveMarcador) {
    codigo(1);
    EXPECT_FALSE(atalho::criar_atalho(ambiente, processos, dados() / "ArcaneMP" / "ArcaneMPLauncher.exe"));
    EXPECT_TRUE(rodou());
    EXPECT_FALSE(fs::exists(marcador()));
}

// A PowerShell that never ends is ended at the limit: no shortcut is reported and no marker written.
TEST_F(Atalho, PowerShellQueNaoTerminaEEncerradoNoLimite) {
    tmp.arquivo(fs::relative(pasta_powershell / "nunca-termina", tmp.caminho()), "");
    constexpr auto limite = std::chrono::seconds(2);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        atalho::criar_atalho(ambiente, processos, dados() / "ArcaneMP" / "ArcaneMPLauncher.exe", limite));
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, limite);
    EXPECT_TRUE(rodou());
    EXPECT_FALSE(fs::exists(marcador()));
    pid_t pid = 0;
    std::ifstream(pasta_powershell / "pid") >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1); // ended and collected: no such process any more
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(Atalho, SemPowerShellNaoHaAtalho) {
    fs::remove(pasta_powershell / "powershell.exe");
    EXPECT_FALSE(atalho::criar_atalho(ambiente, processos, dados() / "ArcaneMP" / "ArcaneMPLauncher.exe"));
    EXPECT_FALSE(fs::exists(marcador()));

    // A SystemRoot that is not a full path names no program (never one in the current folder).
    ambiente.valores["SystemRoot"] = "Windows";
    EXPECT_FALSE(atalho::programa_powershell(ambiente).has_value());
    ambiente.valores.erase("SystemRoot");
    EXPECT_FALSE(atalho::criar_atalho(ambiente, processos, dados() / "ArcaneMP" / "ArcaneMPLauncher.exe"));
}

TEST_F(Atalho, SemPastaDeDadosAtalhoSemMarcador) {
    fs::remove_all(dados());
    EXPECT_TRUE(atalho::criar_atalho(ambiente, processos, tmp / "ArcaneMPLauncher.exe"));
    EXPECT_FALSE(fs::exists(dados())); // the data folder is not created for the marker

    ambiente.valores.erase("LOCALAPPDATA");
    EXPECT_TRUE(atalho::criar_atalho(ambiente, processos, tmp / "ArcaneMPLauncher.exe"));
}

TEST_F(Atalho, GarantirSoQuandoHaClienteESemMarcador) {
    // No client installed: nothing runs.
    atalho::garantir_atalho(ambiente, processos);
    EXPECT_FALSE(rodou());

    // A folder named like the program is no client either.
    fs::create_directories(dados() / "ArcaneMP" / "ArcaneMPLauncher.exe");
    atalho::garantir_atalho(ambiente, processos);
    EXPECT_FALSE(rodou());
    fs::remove_all(dados() / "ArcaneMP");

    // The client without a marker: the shortcut is made and the marker written.
    tmp.arquivo("local/OrvelRP/ArcaneMP/ArcaneMPLauncher.exe", "programa");
    atalho::garantir_atalho(ambiente, processos);
    ASSERT_TRUE(rodou());
    EXPECT_EQ(json::parse(ler(chamada()))["ORVEL_ATALHO_ALVO"],
              (dados() / "ArcaneMP" / "ArcaneMPLauncher.exe").string());
    EXPECT_EQ(ler(marcador()), "1");

    // With the marker, later starts do nothing, whatever it holds.
    esquecer();
    tmp.arquivo("local/OrvelRP/atalho-arcanemp", "");
    atalho::garantir_atalho(ambiente, processos);
    EXPECT_FALSE(rodou());

    // The player deleted the marker: the next start makes the shortcut again.
    fs::remove(marcador());
    atalho::garantir_atalho(ambiente, processos);
    EXPECT_TRUE(rodou());

    // A failed PowerShell leaves no marker, so the next start tries again.
    fs::remove(marcador());
    esquecer();
    codigo(1);
    atalho::garantir_atalho(ambiente, processos);
    EXPECT_TRUE(rodou());
    EXPECT_FALSE(fs::exists(marcador()));

    // LOCALAPPDATA unset: nothing at all.
    esquecer();
    ambiente.valores.erase("LOCALAPPDATA");
    atalho::garantir_atalho(ambiente, processos);
    EXPECT_FALSE(rodou());
}

} // namespace
