// A plain file opened by path with the C library (wide paths on Windows), closed when it goes out of scope.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

namespace arquivo {

class Arquivo {
public:
    Arquivo() = default;

    // `modo` as for fopen ("rb", "wb", "r+b", ...); an empty (false) object when the file cannot be opened.
    static Arquivo abrir(const std::filesystem::path& caminho, const char* modo) {
        Arquivo a;
#ifdef _WIN32
        wchar_t largo[8] = {};
        for (int i = 0; i < 7 && modo[i]; ++i)
            largo[i] = static_cast<wchar_t>(modo[i]);
        a.arquivo_.reset(_wfopen(caminho.c_str(), largo));
#else
        a.arquivo_.reset(std::fopen(caminho.c_str(), modo));
#endif
        return a;
    }

    explicit operator bool() const {
        return arquivo_ != nullptr;
    }

    // Moves to the end of the file (to append after what it holds).
    bool ao_fim() {
#ifdef _WIN32
        return _fseeki64(arquivo_.get(), 0, SEEK_END) == 0;
#else
        return fseeko(arquivo_.get(), 0, SEEK_END) == 0;
#endif
    }

    // Writes all the bytes; false on a write error.
    bool escrever(std::span<const char> bytes) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), arquivo_.get()) == bytes.size();
    }

    // Reads up to the buffer's size; 0 at the end of the file or on an error (see `falhou`).
    std::size_t ler(std::span<unsigned char> destino) {
        return std::fread(destino.data(), 1, destino.size(), arquivo_.get());
    }
    bool falhou() const {
        return std::ferror(arquivo_.get()) != 0;
    }

    // Flushes and closes; false when that failed (the last writes may be lost).
    bool fechar() {
        if (!arquivo_)
            return true;
        return std::fclose(arquivo_.release()) == 0;
    }

private:
    struct Fecha {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Fecha> arquivo_;
};

} // namespace arquivo
