// Registered by the tests as a URL scheme's handler: writes the arguments it received after the first, one
// per line (UTF-8), into the file named by the first. The file appears whole: written under another name,
// then renamed.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#include <string>

namespace {

std::string utf8(const std::wstring& t) {
    if (t.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, t.data(), static_cast<int>(t.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, t.data(), static_cast<int>(t.size()), s.data(), n, nullptr, nullptr);
    return s;
}

} // namespace

int main() {
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!argv || n < 2)
        return 2;
    const std::wstring destino = argv[1];
    std::string conteudo;
    for (int i = 2; i < n; ++i)
        conteudo += utf8(argv[i]) + "\n";
    LocalFree(argv);
    const std::wstring temporario = destino + L".parcial";
    HANDLE h = CreateFileW(temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    DWORD escritos = 0;
    WriteFile(h, conteudo.data(), static_cast<DWORD>(conteudo.size()), &escritos, nullptr);
    CloseHandle(h);
    return MoveFileExW(temporario.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
