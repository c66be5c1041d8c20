// Stands in for the ArcaneMP client inside the test packages (as ArcaneMPLauncher.exe). Started by the
// install, it writes three lines (UTF-8) to the file named by ORVEL_CLIENTE_REGISTRO: its own path, its
// current folder and the content of "versao.txt" beside it. The file appears whole: written under another
// name, then renamed. When ORVEL_CLIENTE_ESPERA names a file, it then keeps running until that file exists
// (two minutes at most, so that a test that failed leaves nothing running).
#include "linha_de_comando.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::wstring variavel(const wchar_t* nome) {
    wchar_t valor[32768];
    const DWORD n = GetEnvironmentVariableW(nome, valor, 32768);
    return n > 0 && n < 32768 ? std::wstring(valor, n) : std::wstring();
}

} // namespace

int main() {
    const std::wstring registro = variavel(L"ORVEL_CLIENTE_REGISTRO");
    if (registro.empty())
        return 2;
    wchar_t proprio[MAX_PATH * 4];
    const DWORD tamanho = GetModuleFileNameW(nullptr, proprio, MAX_PATH * 4);
    const std::filesystem::path programa(std::wstring(proprio, tamanho));
    std::ostringstream versao;
    versao << std::ifstream(programa.parent_path() / "versao.txt", std::ios::binary).rdbuf();

    const std::filesystem::path temporario = registro + L".parcial";
    {
        std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
        saida << programa::utf8(programa.wstring()) << '\n'
              << programa::utf8(std::filesystem::current_path().wstring()) << '\n'
              << versao.str() << '\n';
        if (!saida)
            return 3;
    }
    if (!MoveFileExW(temporario.c_str(), registro.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 4;

    const std::wstring espera = variavel(L"ORVEL_CLIENTE_ESPERA");
    for (int i = 0; !espera.empty() && i < 6000; ++i) {
        if (GetFileAttributesW(espera.c_str()) != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(20);
    }
    return 0;
}
