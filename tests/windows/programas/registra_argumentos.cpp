// Started by the self-update test through ShellExecuteW in place of an installer: writes its arguments
// (the program path left out), one per line in UTF-8, to the file named by ORVEL_REGISTRO_ARGUMENTOS, then
// creates that name followed by ".pronto".
#include "linha_de_comando.hpp"

#include <filesystem>
#include <fstream>
#include <string>

int main() {
    const wchar_t* destino = _wgetenv(L"ORVEL_REGISTRO_ARGUMENTOS");
    if (!destino)
        return 2;
    const auto argumentos = programa::argumentos();
    {
        std::ofstream saida(std::filesystem::path(destino), std::ios::binary | std::ios::trunc);
        for (std::size_t i = 1; i < argumentos.size(); ++i)
            saida << programa::utf8(argumentos[i]) << '\n';
    }
    std::ofstream(std::filesystem::path(std::wstring(destino) + L".pronto")).put('1');
    return 0;
}
