// ArcaneMP installation: the install progress record and the launcher data folder (more of the module lands
// with the install task).
#pragma once

#include "sistema/ambiente.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace instalador {

// The install progress: `fase` is "", "preparando", "baixando", "conferindo", "extraindo" or "abrindo";
// idle is "", 0, 0. Kept inside casca::Guardado (its own mutex) under the shell's management.
struct Estado {
    std::string fase;
    std::uint64_t baixado = 0;
    std::uint64_t total = 0;
};

// The launcher data folder: LOCALAPPDATA (as an operating-system string) joined with "OrvelRP"; nothing when
// the variable is unset or empty. Only computes the path; creates nothing.
std::optional<std::filesystem::path> pasta_dados(const sistema::Ambiente& ambiente);
// The same for the process environment.
std::optional<std::filesystem::path> pasta_dados();

} // namespace instalador
