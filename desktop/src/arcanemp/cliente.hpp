// The ArcaneMP client as the launcher relies on it, the search for a copy unpacked by hand and the one way
// the launcher starts the client.
#pragma once

#include "sistema/ambiente.hpp"
#include "sistema/arquivos.hpp"
#include "sistema/processos.hpp"
#include "sistema/registro.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Deepest level below a search folder whose files are examined.
inline constexpr std::size_t profundidade_maxima = 3;

// The text with each %NAME% replaced by the variable's value when it is set and valid Unicode; unknown
// names, a lone "%" and "%%" stay as written.
std::string expandir_variaveis(const sistema::Ambiente& ambiente, std::string_view texto);

// The folders searched, in order: the installed client's folder under the launcher data folder, then the
// user's Downloads, Desktop and Documents folders as the registry's User Shell Folders name them (variables
// expanded), then the same three under USERPROFILE, each folder once (texts compared with ASCII case
// ignored).
std::vector<std::filesystem::path> pastas_de_busca(const sistema::Ambiente& ambiente,
                                                   const sistema::Registro& registro);

// Breadth-first walk of each folder in turn, down to `profundidade_maxima` levels below it, sub-folders in
// byte order of their names; links and junctions are never followed or matched. The first file named
// "ArcaneMPLauncher.exe" (ASCII case ignored).
std::optional<std::filesystem::path> encontrar_programa(const sistema::Arquivos& arquivos,
                                                        const std::vector<std::filesystem::path>& pastas);

// The command: "aberto" when a copy was found and started, "nao_achou" when none was found, "erro" when the
// copy found could not be started (no other copy is tried).
std::string_view procurar_arcanemp(const sistema::Ambiente& ambiente, const sistema::Registro& registro,
                                   const sistema::Arquivos& arquivos, const sistema::Processos& processos);

} // namespace arcanemp
