// A search of the blocks a program releases for a secret (the sign-in token). This header replaces the
// program's global operator new and delete, so that every block can be searched for the secret just before
// it is released (reading memory that is still owned, never memory already freed): include it in exactly
// one file of a test program. Memory the system allocates itself (malloc, GLib, the Windows heap) is not
// searched.
#pragma once

#include "sistema/texto_utf16.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace teste {

// Counts, while it lives, the released blocks that still hold a piece of the secret, as UTF-8 or as UTF-16
// (the credential store's form on Windows). Pieces, so that a block holding only a part of it (the start of
// a text that grew) counts as well. One thread: the search is not guarded against others.
class VigiaDeBlocos {
public:
    explicit VigiaDeBlocos(std::string_view segredo) : utf8_(segredo), utf16_(bytes_utf16(segredo)) {
        ativa() = this;
    }
    ~VigiaDeBlocos() { parar(); }
    VigiaDeBlocos(const VigiaDeBlocos&) = delete;
    VigiaDeBlocos& operator=(const VigiaDeBlocos&) = delete;

    // Ends the search early; the counts stay.
    void parar() {
        if (ativa() == this)
            ativa() = nullptr;
    }
    int blocos_com_segredo() const { return com_segredo_; }
    std::size_t blocos_vistos() const { return vistos_; }

    static VigiaDeBlocos*& ativa() {
        static VigiaDeBlocos* vigia = nullptr;
        return vigia;
    }

    void examinar(const char* bloco, std::size_t tamanho) {
        ++vistos_;
        const std::string_view conteudo(bloco, tamanho);
        if (contem_pedaco(conteudo, utf8_, 8) || contem_pedaco(conteudo, utf16_, 16))
            ++com_segredo_;
    }

private:
    static std::string bytes_utf16(std::string_view texto) {
        const auto unidades = sistema::utf8_para_utf16(texto);
        if (!unidades)
            return {};
        return std::string(reinterpret_cast<const char*>(unidades->data()),
                           unidades->size() * sizeof(char16_t));
    }
    static bool contem_pedaco(std::string_view conteudo, std::string_view procurado, std::size_t pedaco) {
        for (std::size_t i = 0; i + pedaco <= procurado.size(); i += pedaco)
            if (conteudo.find(procurado.substr(i, pedaco)) != std::string_view::npos)
                return true;
        return false;
    }

    std::string utf8_;
    std::string utf16_; // the bytes of the UTF-16 form, little-endian as the machine keeps it
    int com_segredo_ = 0;
    std::size_t vistos_ = 0;
};

namespace blocos {

// The block's size is kept in front of it.
constexpr std::size_t cabeca = alignof(std::max_align_t);

inline void* tomar(std::size_t tamanho) {
    auto* base = static_cast<char*>(std::malloc(tamanho + cabeca));
    if (!base)
        return nullptr;
    *reinterpret_cast<std::size_t*>(base) = tamanho;
    return base + cabeca;
}

inline void devolver(void* bloco) {
    if (!bloco)
        return;
    char* base = static_cast<char*>(bloco) - cabeca;
    if (auto* vigia = VigiaDeBlocos::ativa())
        vigia->examinar(static_cast<const char*>(bloco), *reinterpret_cast<std::size_t*>(base));
    std::free(base);
}

} // namespace blocos

} // namespace teste

// Every form of the global operators goes through blocos::tomar and blocos::devolver.
void* operator new(std::size_t tamanho) {
    if (void* bloco = teste::blocos::tomar(tamanho))
        return bloco;
    throw std::bad_alloc();
}
void* operator new[](std::size_t tamanho) {
    return operator new(tamanho);
}
void* operator new(std::size_t tamanho, const std::nothrow_t&) noexcept {
    return teste::blocos::tomar(tamanho);
}
void* operator new[](std::size_t tamanho, const std::nothrow_t&) noexcept {
    return teste::blocos::tomar(tamanho);
}
void operator delete(void* bloco) noexcept {
    teste::blocos::devolver(bloco);
}
void operator delete[](void* bloco) noexcept {
    teste::blocos::devolver(bloco);
}
void operator delete(void* bloco, std::size_t) noexcept {
    teste::blocos::devolver(bloco);
}
void operator delete[](void* bloco, std::size_t) noexcept {
    teste::blocos::devolver(bloco);
}
void operator delete(void* bloco, const std::nothrow_t&) noexcept {
    teste::blocos::devolver(bloco);
}
void operator delete[](void* bloco, const std::nothrow_t&) noexcept {
    teste::blocos::devolver(bloco);
}
