// Stands in for Windows's taskkill.exe in the uninstaller tests under Wine, whose own taskkill refuses "/T":
// writes its arguments (the program left out), one per line in UTF-8, to the file named by
// ORVEL_TASKKILL_REGISTRO, then, given "/F" and "/IM <name>", ends every process of that image name (letter
// case aside). Exits with 0 when it ended one, 128 when none was running (as taskkill does), 1 on bad
// arguments.
#include "alca.hpp"
#include "linha_de_comando.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <tlhelp32.h>

int main() {
    const auto argv = programa::argumentos();
    if (const wchar_t* registro = _wgetenv(L"ORVEL_TASKKILL_REGISTRO")) {
        std::ofstream saida(std::filesystem::path(registro), std::ios::binary | std::ios::app);
        for (std::size_t i = 1; i < argv.size(); ++i)
            saida << programa::utf8(argv[i]) << '\n';
    }
    bool forcar = false;
    std::wstring nome;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (_wcsicmp(argv[i].c_str(), L"/F") == 0)
            forcar = true;
        else if (_wcsicmp(argv[i].c_str(), L"/IM") == 0 && i + 1 < argv.size())
            nome = argv[++i];
        else if (_wcsicmp(argv[i].c_str(), L"/T") != 0)
            return 1;
    }
    if (!forcar || nome.empty())
        return 1;

    orvel::AlcaHandle foto(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!foto)
        return 1;
    int encerrados = 0;
    PROCESSENTRY32W entrada{};
    entrada.dwSize = sizeof(entrada);
    for (BOOL ha = Process32FirstW(foto.get(), &entrada); ha; ha = Process32NextW(foto.get(), &entrada)) {
        if (_wcsicmp(entrada.szExeFile, nome.c_str()) != 0)
            continue;
        orvel::AlcaHandle processo(
            OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entrada.th32ProcessID));
        if (processo && TerminateProcess(processo.get(), 1)) {
            WaitForSingleObject(processo.get(), 10'000);
            ++encerrados;
        }
    }
    return encerrados > 0 ? 0 : 128;
}
