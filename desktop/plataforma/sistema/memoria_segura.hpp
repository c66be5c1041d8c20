// Wipes memory that held a secret (the sign-in token) in a way the compiler cannot drop as a dead store, and
// the wiped texts that carry one: strings whose every block is overwritten with zeros before it is released.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace sistema {

void zerar_memoria(void* dados, std::size_t bytes);

// Overwrites `bytes` bytes at `dados` with zeros, then releases the block (one that ::operator new gave).
void devolver_limpo(void* dados, std::size_t bytes) noexcept;

// An allocator whose blocks are wiped before they are released.
template <class T> class AlocadorLimpo {
public:
    using value_type = T;

    AlocadorLimpo() noexcept = default;
    template <class U> AlocadorLimpo(const AlocadorLimpo<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* bloco, std::size_t n) noexcept { devolver_limpo(bloco, n * sizeof(T)); }

    template <class U> bool operator==(const AlocadorLimpo<U>&) const noexcept { return true; }
};

// Text that may hold a secret: every block it leaves behind, growing or going, is wiped.
using TextoLimpo = std::basic_string<char, std::char_traits<char>, AlocadorLimpo<char>>;
using TextoLimpo16 = std::basic_string<char16_t, std::char_traits<char16_t>, AlocadorLimpo<char16_t>>;

// An empty wiped text with room for `unidades` units in a block of its own. A short text would otherwise
// live inside the string object, where no allocator sees it and where a move leaves a copy behind; a text in
// a block of its own moves by handing the block over.
template <class Texto> Texto texto_em_bloco_proprio(std::size_t unidades) {
    Texto texto;
    texto.reserve(std::max(unidades, texto.capacity() + 1));
    return texto;
}

// A wiped copy of `texto`, in a block of its own.
inline TextoLimpo copia_limpa(std::string_view texto) {
    auto copia = texto_em_bloco_proprio<TextoLimpo>(texto.size());
    copia.append(texto);
    return copia;
}

// Overwrites the whole buffer (up to its capacity) with zeros, then empties it.
template <class C, class T, class A> void zerar(std::basic_string<C, T, A>& texto) {
    texto.resize(texto.capacity());
    zerar_memoria(texto.data(), texto.size() * sizeof(C));
    texto.clear();
}
template <class T> void zerar(std::vector<T>& dados) {
    zerar_memoria(dados.data(), dados.size() * sizeof(T));
    dados.clear();
}

} // namespace sistema
