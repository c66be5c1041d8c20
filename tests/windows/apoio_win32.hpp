// Shared by the Win32 tests: a temporary folder, the helper programs' folder, wide text, waiting for a
// file, whether a process has ended, a process environment variable set for the length of a test, and
// whether this is Wine.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <windows.h>

namespace apoio {

namespace fs = std::filesystem;

class PastaTemporaria {
public:
    explicit PastaTemporaria(const std::string& prefixo) {
        std::random_device r;
        caminho_ = fs::temp_directory_path() / (prefixo + "-" + std::to_string(r()));
        fs::create_directories(caminho_);
    }
    ~PastaTemporaria() {
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    const fs::path& operator*() const { return caminho_; }

private:
    fs::path caminho_;
};

// <build>/tests/programas, beside this test program.
inline fs::path pasta_programas() {
    wchar_t nome[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, nome, MAX_PATH * 4);
    return fs::path(std::wstring(nome, n)).parent_path() / "programas";
}

// UTF-8 text as a wide string for the W functions.
inline std::wstring largo(const std::string& t) {
    std::wstring w(t.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, t.data(), static_cast<int>(t.size()), w.data(),
                                      static_cast<int>(w.size()));
    w.resize(static_cast<std::size_t>(n));
    return w;
}

// Whether this machine runs 32-bit programs: a 32-bit program that only ends with exit code 32
// (programas/sonda-32bits.exe, tests/windows/pacote/sonda-32bits.nsi) is run once and must end so. Where
// the kernel runs no 32-bit code, Wine's 32-bit loader cannot start, and Wine may still report the program
// as created and then ended with 0.
inline bool roda_32_bits() {
    static const bool roda = [] {
        std::wstring linha = L"\"" + (pasta_programas() / "sonda-32bits.exe").wstring() + L"\"";
        STARTUPINFOW inicio{};
        inicio.cb = sizeof(inicio);
        PROCESS_INFORMATION processo{};
        if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &inicio, &processo))
            return false;
        DWORD codigo = 0;
        if (WaitForSingleObject(processo.hProcess, 60'000) != WAIT_OBJECT_0)
            TerminateProcess(processo.hProcess, 0);
        else
            GetExitCodeProcess(processo.hProcess, &codigo);
        CloseHandle(processo.hThread);
        CloseHandle(processo.hProcess);
        return codigo == 32;
    }();
    return roda;
}

// Whether this system can start the program at all: it is created suspended and ended at once; a 32-bit
// program also needs a machine that runs 32-bit code (roda_32_bits).
inline bool programa_inicia(const fs::path& programa) {
    DWORD tipo = 0;
    if (GetBinaryTypeW(programa.c_str(), &tipo) && tipo == SCS_32BIT_BINARY && !roda_32_bits())
        return false;
    std::wstring linha = L"\"" + programa.wstring() + L"\"";
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION processo{};
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                        nullptr, nullptr, &inicio, &processo))
        return false;
    TerminateProcess(processo.hProcess, 0);
    WaitForSingleObject(processo.hProcess, 10'000);
    CloseHandle(processo.hThread);
    CloseHandle(processo.hProcess);
    return true;
}

// Waits for a file written by another process; the limit is only a safety net against a hang.
inline bool aguardar_arquivo(const fs::path& p) {
    for (int i = 0; i < 1500; ++i) {
        if (fs::exists(p))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Whether the process with this id has ended (or no such process exists any more).
inline bool processo_terminou(DWORD pid) {
    const HANDLE processo = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!processo)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no process has this id
    const bool terminou = WaitForSingleObject(processo, 0) == WAIT_OBJECT_0;
    CloseHandle(processo);
    return terminou;
}

// Sets a variable of this process's environment (nothing: removes it) and puts the old value back at the end
// of its scope. Children started meanwhile inherit the new value.
class VariavelTemporaria {
public:
    VariavelTemporaria(const wchar_t* nome, const std::optional<std::wstring>& valor) : nome_(nome) {
        std::wstring antigo(32768, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(nome, antigo.data(), static_cast<DWORD>(antigo.size()));
        if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND)
            antigo_ = antigo.substr(0, n);
        SetEnvironmentVariableW(nome, valor ? valor->c_str() : nullptr);
    }
    ~VariavelTemporaria() { SetEnvironmentVariableW(nome_.c_str(), antigo_ ? antigo_->c_str() : nullptr); }
    VariavelTemporaria(const VariavelTemporaria&) = delete;
    VariavelTemporaria& operator=(const VariavelTemporaria&) = delete;

private:
    std::wstring nome_;
    std::optional<std::wstring> antigo_;
};

// True under Wine, whose ntdll exports its own version function. Where Wine and Windows behave
// differently, a test states each outcome for its own system.
inline bool sob_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A path of the Linux host (the build tree, the test portal's files) as Wine sees it: on drive Z:.
inline fs::path do_host(const std::string& caminho_unix) {
    std::wstring caminho = L"Z:" + fs::path(caminho_unix).wstring();
    for (auto& c : caminho)
        if (c == L'/')
            c = L'\\';
    return caminho;
}

} // namespace apoio
