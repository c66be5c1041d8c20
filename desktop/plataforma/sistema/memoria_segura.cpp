/*
 * Zeroes memory through calls the optimiser may not drop as dead stores, then optionally releases
 * the block with the global operator delete.
 */
#include "sistema/memoria_segura.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <string.h>
#endif

namespace sistema {

void zerar_memoria(void* dados, std::size_t bytes) {
    if (dados == nullptr || bytes == 0)
        return;
#ifdef _WIN32
    SecureZeroMemory(dados, bytes);
#else
    explicit_bzero(dados, bytes);
#endif
}

void devolver_limpo(void* dados, std::size_t bytes) noexcept {
    // Wipe before release: once deleted, the bytes can no longer be touched.
    zerar_memoria(dados, bytes);
    ::operator delete(dados);
}

} // namespace sistema
