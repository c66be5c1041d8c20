// The test programs' entry point (tests/principal_teste.cpp): this program starts itself again with a filter
// and GoogleTest's switches, and reads the exit code that ctest would see. A run that passed no case ends
// with 77 (not run), whatever left the cases out; a failure stays a failure; a listing stays 0; a case that
// ends the process itself (a role that a test starts as a child) keeps its own code.
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Cases that only the child runs (GoogleTest leaves DISABLED_ cases out unless told otherwise).
TEST(PrincipalFilho, DISABLED_Passa) {}
TEST(PrincipalFilho, DISABLED_Pula) {
    GTEST_SKIP() << "skipped on purpose";
}
TEST(PrincipalFilho, DISABLED_Falha) {
    ADD_FAILURE() << "fails on purpose";
}
TEST(PrincipalFilho, DISABLED_SaiSozinho) {
    std::fflush(nullptr);
    std::_Exit(5);
}

// A global set-up that skips everything, registered only in a child that asks for it.
class AmbienteQuePula : public testing::Environment {
public:
    void SetUp() override { GTEST_SKIP() << "the whole program is skipped on purpose"; }
};
const bool ambiente_registrado = [] {
    if (std::getenv("ORVEL_PRINCIPAL_AMBIENTE_PULA"))
        testing::AddGlobalTestEnvironment(
            std::make_unique<AmbienteQuePula>().release()); // GoogleTest owns it
    return true;
}();

// Runs this program again with `argumentos`, its output discarded, with the disabled cases included when
// `desativados`, and the global skip when `ambiente_pula`. The exit code; nothing if it did not exit.
std::optional<int> rodar_filho(const std::vector<std::string>& argumentos, bool desativados,
                               bool ambiente_pula) {
    std::vector<std::string> ambiente;
    for (char** v = environ; *v; ++v) {
        const std::string variavel = *v;
        if (!variavel.starts_with("GTEST_") && !variavel.starts_with("ORVEL_PRINCIPAL_"))
            ambiente.push_back(variavel);
    }
    if (desativados)
        ambiente.push_back("GTEST_ALSO_RUN_DISABLED_TESTS=1");
    if (ambiente_pula)
        ambiente.push_back("ORVEL_PRINCIPAL_AMBIENTE_PULA=1");
    std::string programa = "/proc/self/exe";
    std::vector<char*> argv{programa.data()};
    std::vector<std::string> copias = argumentos;
    for (auto& a : copias)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& v : ambiente)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int erro = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0)
        return std::nullopt;
    int estado = 0;
    if (waitpid(pid, &estado, 0) != pid || !WIFEXITED(estado))
        return std::nullopt;
    return WEXITSTATUS(estado);
}

TEST(Principal, CodigoDeSaidaDizOQueRodou) {
    struct Caso {
        const char* nome;
        std::vector<std::string> argumentos;
        bool desativados;
        bool ambiente_pula;
        int codigo;
    };
    const Caso casos[] = {
        {"every case disabled", {"--gtest_filter=PrincipalFilho.*"}, false, false, 77},
        {"a filter that matches nothing", {"--gtest_filter=Nenhum.Caso"}, true, false, 77},
        {"a skip in a global set-up", {"--gtest_filter=PrincipalFilho.DISABLED_Passa"}, true, true, 77},
        {"every case skipped", {"--gtest_filter=PrincipalFilho.DISABLED_Pula"}, true, false, 77},
        {"one case passed",
         {"--gtest_filter=PrincipalFilho.DISABLED_Passa:PrincipalFilho.DISABLED_Pula"},
         true,
         false,
         0},
        {"a skip beside a failure",
         {"--gtest_filter=PrincipalFilho.DISABLED_Pula:PrincipalFilho.DISABLED_Falha"},
         true,
         false,
         1},
        {"a case that ends the process",
         {"--gtest_filter=PrincipalFilho.DISABLED_SaiSozinho"},
         true,
         false,
         5},
        {"a listing", {"--gtest_list_tests", "--gtest_filter=Nenhum.Caso"}, false, false, 0},
        {"the help", {"--help"}, false, false, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(rodar_filho(caso.argumentos, caso.desativados, caso.ambiente_pula), caso.codigo);
    }
}

} // namespace
