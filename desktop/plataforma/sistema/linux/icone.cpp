#include "sistema/icone.hpp"

namespace sistema {

std::optional<IconeRgba> carregar_icone_padrao() {
    return std::nullopt;
}

} // namespace sistema
