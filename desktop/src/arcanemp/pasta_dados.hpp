// The launcher data folder, where the ArcaneMP client, its staging and download folders and the shortcut
// marker live.
#pragma once

#include "sistema/ambiente.hpp"

#include <filesystem>
#include <optional>

namespace instalador {

// LOCALAPPDATA (as an operating-system string) joined with "OrvelRP"; nothing when the variable is unset or
// empty. Only computes the path; creates nothing.
std::optional<std::filesystem::path> pasta_dados(const sistema::Ambiente& ambiente);
// The same for the process environment.
std::optional<std::filesystem::path> pasta_dados();

} // namespace instalador
