// Started by the self-update test through ShellExecuteW in place of an installer: writes its arguments
// (the program path left out), one per line in UTF-8, to the file named by ORVEL_REGISTRO_ARGUMENTOS, then
// creates that name followed by ".pronto".
// shellapi.h after windows.h, whose types it uses.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string utf8(const wchar_t* texto) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, texto, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string saida(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto, -1, saida.data(), n, nullptr, nullptr);
    return saida;
}

struct LiberarLocal {
    void operator()(LPWSTR* p) const { LocalFree(p); }
};

} // namespace

int main() {
    const wchar_t* destino = _wgetenv(L"ORVEL_REGISTRO_ARGUMENTOS");
    if (!destino)
        return 2;
    int quantos = 0;
    std::unique_ptr<LPWSTR, LiberarLocal> argumentos(CommandLineToArgvW(GetCommandLineW(), &quantos));
    {
        std::ofstream saida(std::filesystem::path(destino), std::ios::binary | std::ios::trunc);
        for (int i = 1; argumentos && i < quantos; ++i)
            saida << utf8(argumentos.get()[i]) << '\n';
    }
    std::ofstream(std::filesystem::path(std::wstring(destino) + L".pronto")).put('1');
    return 0;
}
