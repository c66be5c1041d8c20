// ArcaneMP installation: the install progress record (more of the module lands with the install task).
#pragma once

#include <cstdint>
#include <string>

namespace instalador {

// The install progress: `fase` is "", "preparando", "baixando", "conferindo", "extraindo" or "abrindo";
// idle is "", 0, 0. Kept inside casca::Guardado (its own mutex) under the shell's management.
struct Estado {
    std::string fase;
    std::uint64_t baixado = 0;
    std::uint64_t total = 0;
};

} // namespace instalador
