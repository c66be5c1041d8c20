// Registered by the tests as a URL scheme's handler: writes the arguments it received after the first, one
// per line (UTF-8), into the file named by the first. The file appears whole: written under another name,
// then renamed.
#include "linha_de_comando.hpp"

#include <string>

using programa::utf8;

int main() {
    const auto argv = programa::argumentos();
    if (argv.size() < 2)
        return 2;
    const std::wstring destino = argv[1];
    std::string conteudo;
    for (std::size_t i = 2; i < argv.size(); ++i)
        conteudo += utf8(argv[i]) + "\n";
    const std::wstring temporario = destino + L".parcial";
    HANDLE h = CreateFileW(temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    DWORD escritos = 0;
    WriteFile(h, conteudo.data(), static_cast<DWORD>(conteudo.size()), &escritos, nullptr);
    CloseHandle(h);
    return MoveFileExW(temporario.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
