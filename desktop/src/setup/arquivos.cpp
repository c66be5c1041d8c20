#include "setup/arquivos.hpp"

#include <random>

namespace setup {

std::string sufixo_aleatorio() {
    static thread_local std::mt19937_64 gerador{[] {
        std::random_device fonte;
        return (std::uint64_t{fonte()} << 32) ^ fonte();
    }()};
    static constexpr char digitos[] = "0123456789abcdef";
    std::string sufixo;
    auto valor = gerador();
    for (int i = 0; i < 12; ++i, valor >>= 4)
        sufixo += digitos[valor & 0xF];
    return sufixo;
}

} // namespace setup
