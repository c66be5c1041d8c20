// The launcher's command table and the update progress record it answers from.
#pragma once

#include "casca/chamada.hpp"

#include <cstdint>
#include <string>

namespace comandos {

// The update progress: fields in the order `fase`, `baixado`, `total`, `versao`; `fase` is "",
// "baixando" or "instalando"; `versao` is kept once an update was found. Inside casca::Guardado.
struct Atualizacao {
    std::string fase;
    std::uint64_t baixado = 0;
    std::uint64_t total = 0;
    std::string versao;
};

// The launcher's command table: true when `chamada.comando` is one of its twelve commands.
bool despachar_comando(casca::Chamada& chamada);

} // namespace comandos
