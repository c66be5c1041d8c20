// Whether Hogwarts Legacy or the ArcaneMP client is running, from one run of tasklist.exe.
#pragma once

#include "sistema/ambiente.hpp"
#include "sistema/processos.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace sessao {

inline constexpr std::string_view imagem_jogo = "hogwartslegacy.exe";

// SystemRoot\System32\tasklist.exe ("C:\Windows" when SystemRoot is unset). Nothing when SystemRoot is
// set but empty or not a fully qualified path: the tool would then be looked up relative to the launcher's
// current folder, where anyone could have planted a tasklist.exe.
std::optional<std::filesystem::path> caminho_tasklist(const sistema::Ambiente& ambiente);

// "jogo" when the game runs, else "arcanemp" when the client runs, else "nada" (also on every failure).
std::string_view sessao_arcanemp(const sistema::Ambiente& ambiente, const sistema::Processos& processos);

} // namespace sessao
