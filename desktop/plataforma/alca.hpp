// One owner for operating-system handles and descriptors: it closes what it holds exactly once, on every
// path. A kind of handle is described by a small traits type:
//
//   struct Tracos {
//       using Tipo = ...;                  // the raw handle type
//       static Tipo nulo();                // the value held when nothing is
//       static bool valido(Tipo valor);    // false for every "no handle" value the API returns
//       static bool fechar(Tipo valor);    // closes a valid value; false when the close reported an error
//   };
//
// The aliases below cover the handles used across the program; a file that closes another kind (a search
// handle, a WinHTTP handle) declares its traits next to its use.
#pragma once

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orvel {

template <class Tracos> class Alca {
public:
    using Tipo = typename Tracos::Tipo;

    Alca() noexcept : valor_(Tracos::nulo()) {}
    // Takes ownership; a "no handle" value is held as the empty value.
    explicit Alca(Tipo valor) noexcept : valor_(Tracos::valido(valor) ? valor : Tracos::nulo()) {}
    ~Alca() { fechar(); }

    Alca(const Alca&) = delete;
    Alca& operator=(const Alca&) = delete;
    Alca(Alca&& outra) noexcept : valor_(std::exchange(outra.valor_, Tracos::nulo())) {}
    Alca& operator=(Alca&& outra) noexcept {
        if (this != &outra) {
            fechar();
            valor_ = std::exchange(outra.valor_, Tracos::nulo());
        }
        return *this;
    }

    Tipo get() const noexcept { return valor_; }
    bool valido() const noexcept { return Tracos::valido(valor_); }
    explicit operator bool() const noexcept { return valido(); }

    // For an API that writes a new handle through a pointer: closes what is held first.
    Tipo* endereco() noexcept {
        fechar();
        return &valor_;
    }

    // Closes what is held (if anything) and takes `valor`.
    void redefinir(Tipo valor = Tracos::nulo()) noexcept {
        fechar();
        valor_ = Tracos::valido(valor) ? valor : Tracos::nulo();
    }

    // Gives the handle up without closing it.
    Tipo soltar() noexcept { return std::exchange(valor_, Tracos::nulo()); }

    // Closes now. False when nothing was held or the close reported an error.
    bool fechar() noexcept {
        if (!valido())
            return false;
        return Tracos::fechar(soltar());
    }

private:
    Tipo valor_;
};

#ifdef _WIN32

// A kernel handle (file, process, thread, pipe, mutex): both null and INVALID_HANDLE_VALUE mean none.
struct TracosHandle {
    using Tipo = HANDLE;
    static Tipo nulo() noexcept { return nullptr; }
    static bool valido(Tipo h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool fechar(Tipo h) noexcept { return CloseHandle(h) != 0; }
};
using AlcaHandle = Alca<TracosHandle>;

// A handle whose only "no handle" value is null, closed by a Win32 function that returns nonzero on
// success (DestroyIcon, DeleteObject, FreeLibrary, WinHttpCloseHandle, ...).
template <class T, auto Fechar> struct TracosNulo {
    using Tipo = T;
    static Tipo nulo() noexcept { return nullptr; }
    static bool valido(Tipo h) noexcept { return h != nullptr; }
    static bool fechar(Tipo h) noexcept { return Fechar(h) != 0; }
};

#else

// A file descriptor: negative means none.
struct TracosDescritor {
    using Tipo = int;
    static Tipo nulo() noexcept { return -1; }
    static bool valido(Tipo fd) noexcept { return fd >= 0; }
    static bool fechar(Tipo fd) noexcept { return ::close(fd) == 0; }
};
using Descritor = Alca<TracosDescritor>;

#endif

} // namespace orvel
