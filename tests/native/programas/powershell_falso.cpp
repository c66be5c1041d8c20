// Stands in for Windows PowerShell in the shortcut tests: writes what it was given (arguments and the
// ORVEL_ATALHO_* variables, null when unset) to "chamada.json" beside itself and exits with the code written
// in "codigo" beside itself (0 when there is none). When a file "nunca-termina" lies beside it, it writes its
// process id to "pid" beside itself instead and never ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const auto pasta = std::filesystem::path(argv[0]).parent_path();
    nlohmann::json chamada;
    chamada["argumentos"] = nlohmann::json::array();
    for (int i = 1; i < argc; ++i)
        chamada["argumentos"].push_back(argv[i]);
    for (const char* nome : {"ORVEL_ATALHO_ALVO", "ORVEL_ATALHO_NOME", "ORVEL_ATALHO_PASTA"}) {
        const char* valor = std::getenv(nome);
        chamada[nome] = valor ? nlohmann::json(valor) : nlohmann::json(nullptr);
    }
    std::ofstream(pasta / "chamada.json") << chamada.dump();
    if (std::filesystem::exists(pasta / "nunca-termina")) {
        std::ofstream(pasta / "pid") << ::getpid();
        for (;;)
            ::pause();
    }
    int codigo = 0;
    std::ifstream(pasta / "codigo") >> codigo;
    return codigo;
}
