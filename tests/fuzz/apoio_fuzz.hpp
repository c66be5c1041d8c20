// Shared by the fuzz targets: the check that turns a broken property into a fault the fuzzer reports, and
// a registry that gives one value for every key (so a probe meets the fuzzed value wherever it looks).
#pragma once

#include "sistema/registro.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace apoio_fuzz {

inline void conferir(bool condicao) {
    if (!condicao)
        std::abort();
}

class RegistroDeUmValor final : public sistema::Registro {
public:
    std::optional<std::string> valor;
    std::optional<std::string> ler_texto(sistema::RaizRegistro, std::string_view, std::string_view,
                                         sistema::VisaoRegistro) const override {
        return valor;
    }
};

} // namespace apoio_fuzz
