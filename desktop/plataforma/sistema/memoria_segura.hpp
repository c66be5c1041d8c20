// Wipes memory that held a secret (the sign-in token) in a way the compiler cannot drop as a dead store.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sistema {

void zerar_memoria(void* dados, std::size_t bytes);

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
