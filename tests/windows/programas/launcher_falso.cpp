// Stands in for the launcher inside the installer package the tests make: writes the arguments it was
// started with (as Windows split its command line, the program left out) as UTF-8 JSON to
// "argumentos.json" beside itself, whole (written under another name, then renamed), and ends.
#include "linha_de_comando.hpp"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

int main() {
    const auto argv = programa::argumentos();
    wchar_t proprio[MAX_PATH * 4];
    const DWORD tamanho = GetModuleFileNameW(nullptr, proprio, MAX_PATH * 4);
    const auto pasta = std::filesystem::path(std::wstring(proprio, tamanho)).parent_path();
    nlohmann::json argumentos = nlohmann::json::array();
    for (std::size_t i = 1; i < argv.size(); ++i)
        argumentos.push_back(programa::utf8(argv[i]));
    {
        std::ofstream saida(pasta / "argumentos.json.parcial", std::ios::binary | std::ios::trunc);
        saida << nlohmann::json{{"argumentos", argumentos}}.dump();
    }
    return MoveFileExW((pasta / "argumentos.json.parcial").c_str(), (pasta / "argumentos.json").c_str(),
                       MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 1;
}
