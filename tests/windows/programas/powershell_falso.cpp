// Stands in for Windows PowerShell in the shortcut tests under Wine: writes what it was given (the
// arguments as Windows split its command line, and the ORVEL_ATALHO_* variables, null when unset) as UTF-8
// JSON to "chamada.json" beside itself and exits with the code written in "codigo" beside itself (0 when
// there is none). When a file "nunca-termina" lies beside it, it writes its process id to "pid" beside itself
// instead and never ends.
#include "linha_de_comando.hpp"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using programa::utf8;

nlohmann::json variavel(const wchar_t* nome) {
    const DWORD n = GetEnvironmentVariableW(nome, nullptr, 0);
    if (n == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? nlohmann::json(nullptr) : nlohmann::json("");
    std::wstring valor(n, L'\0');
    valor.resize(GetEnvironmentVariableW(nome, valor.data(), n));
    return utf8(valor);
}

} // namespace

int main() {
    const auto argv = programa::argumentos();
    if (argv.empty())
        return 2;
    wchar_t proprio[MAX_PATH * 4];
    const DWORD tamanho = GetModuleFileNameW(nullptr, proprio, MAX_PATH * 4);
    const auto pasta = std::filesystem::path(std::wstring(proprio, tamanho)).parent_path();
    nlohmann::json chamada;
    chamada["argumentos"] = nlohmann::json::array();
    for (std::size_t i = 1; i < argv.size(); ++i)
        chamada["argumentos"].push_back(utf8(argv[i]));
    chamada["ORVEL_ATALHO_ALVO"] = variavel(L"ORVEL_ATALHO_ALVO");
    chamada["ORVEL_ATALHO_NOME"] = variavel(L"ORVEL_ATALHO_NOME");
    chamada["ORVEL_ATALHO_PASTA"] = variavel(L"ORVEL_ATALHO_PASTA");
    std::ofstream(pasta / "chamada.json", std::ios::binary) << chamada.dump();
    if (std::filesystem::exists(pasta / "nunca-termina")) {
        std::ofstream(pasta / "pid") << GetCurrentProcessId();
        for (;;)
            Sleep(INFINITE);
    }
    int codigo = 0;
    std::ifstream(pasta / "codigo") >> codigo;
    return codigo;
}
