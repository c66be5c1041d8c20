// Finds the installed launcher's executable: the "DisplayIcon" of the current user's uninstall entry, then
// the package's default install folder under LOCALAPPDATA. Only reads; keeps nothing between calls.
#pragma once

#include "sistema/ambiente.hpp"
#include "sistema/registro.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

inline constexpr std::string_view nome_produto = "Orvel-RP-Launcher";
inline constexpr std::string_view executavel_launcher = "orvel-rp-launcher.exe";
inline constexpr std::string_view chave_desinstalacao =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvel-RP-Launcher";

// The executable named by an icon location ("DisplayIcon"): quoted or not, with or without a trailing
// ",<digits>" icon index. Nothing unless the result ends in ".exe" (ASCII case ignored; letters kept).
std::optional<std::string> caminho_do_icone(std::string_view texto);

// The candidates in order: the uninstall entry's path, then "Orvel-RP-Launcher.exe" and
// "orvel-rp-launcher.exe" in LOCALAPPDATA\Orvel-RP-Launcher. Only absolute paths are candidates: an empty or
// relative LOCALAPPDATA gives no fallbacks, so nothing is ever looked up relative to the current folder.
std::vector<std::filesystem::path> candidatos_launcher(const sistema::Registro& registro,
                                                       const sistema::Ambiente& ambiente);

// The first candidate that exists and is a regular file (links followed); nothing when none is.
std::optional<std::filesystem::path> localizar_launcher(const sistema::Registro& registro,
                                                        const sistema::Ambiente& ambiente);

// The same with the system's registry and environment.
std::optional<std::filesystem::path> localizar_launcher();

} // namespace setup
