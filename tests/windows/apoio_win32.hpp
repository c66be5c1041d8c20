// Shared by the Win32 tests: a temporary folder, the helper programs' folder, wide text and waiting for a
// file.
#pragma once

#include <chrono>
#include <filesystem>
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

// Waits for a file written by another process; the limit is only a safety net against a hang.
inline bool aguardar_arquivo(const fs::path& p) {
    for (int i = 0; i < 1500; ++i) {
        if (fs::exists(p))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace apoio
