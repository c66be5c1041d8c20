// Orvel-RP-Setup itself, started under the test's display: its log lines from start to the loaded page and
// its window "instalador" at 760 × 480, with no window "main" shown. Skipped without a display.
#include "falsos_plataforma.hpp"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

using falsos::ler;

// The output of a shell command line.
std::string saida_de(const std::string& comando) {
    std::string texto;
    if (FILE* tubo = ::popen(comando.c_str(), "r")) {
        std::array<char, 512> bloco{};
        while (auto n = std::fread(bloco.data(), 1, bloco.size(), tubo))
            texto.append(bloco.data(), n);
        ::pclose(tubo);
    }
    return texto;
}

TEST(SetupPrograma, AbreAJanelaDoInstaladorERegistraOInicio) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const std::filesystem::path programa = std::filesystem::path(ORVEL_BUILD) / "desktop" / "Orvel-RP-Setup";
    ASSERT_TRUE(std::filesystem::exists(programa));
    falsos::PastaTemporaria pasta;

    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("TMPDIR="))
            ambiente.emplace_back(*e);
    ambiente.push_back("TMPDIR=" + pasta.caminho().string());
    std::vector<char*> envp;
    for (auto& e : ambiente)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string caminho = programa.string();
    char* argv[] = {caminho.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, caminho.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    const auto log = pasta / "orvel-rp-setup.log";
    std::string texto;
    for (auto fim = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < fim;) {
        texto = ler(log);
        if (texto.find("página carregada") != std::string::npos)
            break;
        std::this_thread::sleep_for(100ms);
    }
    // The titles of the program's windows: the setup window's, never the launcher window's "Orvel RP".
    const auto titulos =
        saida_de("xdotool search --pid " + std::to_string(pid) + " --name . getwindowname %@ 2>/dev/null");
    // The program's icon on the setup window (as X hints: no window manager runs here to read _NET_WM_ICON).
    const auto dicas = saida_de("xprop -id \"$(xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                " --name '^Instalar o Orvel RP$' | head -n 1)\" WM_HINTS 2>/dev/null");
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);

    const std::regex esperado(
        "\\[[0-9]+\\] iniciando o instalador 0\\.4\\.8 \\(NSIS embutido: [1-9][0-9]* bytes\\)\n"
        "\\[[0-9]+\\] janela pronta: visível true, posição \\(-?[0-9]+, -?[0-9]+\\), tamanho 760x480\n"
        "\\[[0-9]+\\] página carregada: [a-z]+://[^/]+/instalador\\.html\n");
    EXPECT_TRUE(std::regex_match(texto, esperado)) << texto;
    EXPECT_NE(("\n" + titulos).find("\nInstalar o Orvel RP\n"), std::string::npos) << titulos;
    EXPECT_EQ(("\n" + titulos).find("\nOrvel RP\n"), std::string::npos) << titulos;
    EXPECT_NE(dicas.find("bitmap id # to use for icon"), std::string::npos) << dicas;
}

} // namespace
