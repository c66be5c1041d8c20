// The ArcaneMP client as the launcher relies on it, the search for a copy unpacked by hand and the one way
// the launcher starts the client.
#pragma once

#include "sistema/processos.hpp"

#include <filesystem>
#include <string_view>

namespace arcanemp {

// The client's program file, directly inside its folder.
inline constexpr std::string_view nome_programa = "ArcaneMPLauncher.exe";
// Its process image name, compared in ASCII lower case in the process list.
inline constexpr std::string_view nome_imagem = "arcanemplauncher.exe";
// Sub-folder of the launcher data folder that holds the installed client.
inline constexpr std::string_view pasta_cliente = "ArcaneMP";
// The URL scheme the client registers and the join links use.
inline constexpr std::string_view esquema = "arcanemp";

// Starts a program without waiting for it: its own folder as working directory, no arguments, the
// launcher's environment and standard handles, the default creation flags. False when the path has no
// parent folder (empty, relative or a root), or when the process could not be created.
bool abrir_programa(const sistema::Processos& processos, const std::filesystem::path& programa);

} // namespace arcanemp
