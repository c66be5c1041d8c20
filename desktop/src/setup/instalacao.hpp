// The installer run: writes the embedded installer package to a fresh private folder under the temporary
// folder, runs it silently ("/S"), waits, deletes it and checks the result with the launcher locator.
#pragma once

#include "casca/guardado.hpp"
#include "setup/estado.hpp"
#include "sistema/processos.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace setup {

// What the run and the commands reach outside the process: kept under the shell's management beside the
// phase record; tests hand in fakes.
struct Contexto {
    std::span<const unsigned char> pacote;                   // the installer package's bytes
    std::function<std::filesystem::path()> pasta_temporaria; // where the private folder is made
    std::uint32_t id_processo = 0;                           // names the package file
    const sistema::Processos* processos = nullptr;
    std::function<std::optional<std::filesystem::path>()> localizar; // the launcher locator
};

// The real context: the system's temporary folder, process identifier, process runner and locator.
Contexto contexto_do_sistema(std::span<const unsigned char> pacote);

// "Orvel-RP-Launcher-setup-{id}.exe".
std::string nome_do_pacote(std::uint32_t id_processo);

// One installation; answers "pronto", "ocupado", "erro_instalar" or "erro". The busy check and the
// "preparando" write are one holding of the record's lock; the lock is never held while the file is
// written or the package runs. Runs on the blocking pool.
std::string executar_instalador_embutido(casca::Guardado<Estado>& estado, const Contexto& contexto);

} // namespace setup
