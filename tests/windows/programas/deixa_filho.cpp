// Leaves a child behind that holds its standard output and error, for the tests of the runner's time
// limit. Started as
//   deixa_filho.exe <file> <then>
// it starts itself again as "deixa_filho.exe --filho", handing that child its own standard output and
// error, writes the child's process id to <file> (whole: written under another name, then renamed) and
// then, as <then> says:
//   espera   waits
//   sai      writes "started" and a line feed to standard output and exits with 0
//   inunda   writes to standard output without pause
// Nothing here runs longer than two minutes, so that a test that failed leaves nothing running for long.
#include "linha_de_comando.hpp"

#include <string>

namespace {

constexpr DWORD dois_minutos = 120'000;

bool gravar(const std::wstring& destino, const std::string& conteudo) {
    const std::wstring temporario = destino + L".parcial";
    HANDLE h = CreateFileW(temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD escritos = 0;
    const bool ok = WriteFile(h, conteudo.data(), static_cast<DWORD>(conteudo.size()), &escritos, nullptr);
    CloseHandle(h);
    return ok && MoveFileExW(temporario.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool escrever(const std::string& texto) {
    DWORD escritos = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), texto.data(), static_cast<DWORD>(texto.size()),
                     &escritos, nullptr) != 0;
}

} // namespace

int main() {
    const auto argv = programa::argumentos();
    if (argv.size() == 2 && argv[1] == L"--filho") {
        Sleep(dois_minutos);
        return 0;
    }
    if (argv.size() != 3)
        return 2;

    std::wstring linha = L"\"" + argv[0] + L"\" --filho";
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    inicio.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    inicio.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION filho{};
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &inicio, &filho))
        return 3;
    CloseHandle(filho.hThread);
    CloseHandle(filho.hProcess);
    if (!gravar(argv[1], std::to_string(filho.dwProcessId)))
        return 4;

    if (argv[2] == L"sai")
        return escrever("started\n") ? 0 : 5;
    const ULONGLONG fim = GetTickCount64() + dois_minutos;
    if (argv[2] == L"inunda") {
        const std::string bloco(4096, 'x');
        while (GetTickCount64() < fim && escrever(bloco)) {
        }
        return 0;
    }
    Sleep(dois_minutos);
    return 0;
}
