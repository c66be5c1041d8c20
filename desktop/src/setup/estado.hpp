// The setup program's phase record: one optional phase word, "preparando" or "instalando"; none when idle.
// Kept inside casca::Guardado (its own mutex) under the shell's management, one per process.
#pragma once

#include <optional>
#include <string>

namespace setup {

inline constexpr const char* fase_preparando = "preparando";
inline constexpr const char* fase_instalando = "instalando";

struct Estado {
    std::optional<std::string> fase; // a set word means an installation is running
};

} // namespace setup
