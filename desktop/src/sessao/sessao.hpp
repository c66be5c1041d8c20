// Whether Hogwarts Legacy or the ArcaneMP client is running, from one run of tasklist.exe.
#pragma once

#include "sistema/ambiente.hpp"
#include "sistema/processos.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace sessao {

inline constexpr std::string_view imagem_jogo = "hogwartslegacy.exe";

// SystemRoot\System32\tasklist.exe ("C:\Windows" when SystemRoot is unset). Nothing when SystemRoot is
// set but empty or not a fully qualified path: the tool would then be looked up relative to the launcher's
// current folder, where anyone could have planted a tasklist.exe.
std::optional<std::filesystem::path> caminho_tasklist(const sistema::Ambiente& ambiente);

// How long one tasklist run may take before it is ended: far beyond the second or so that it needs even on
// a busy machine.
inline constexpr std::chrono::milliseconds limite_tasklist = std::chrono::seconds(60);

// "jogo" when the game runs, else "arcanemp" when the client runs, else "nada" (also on every failure, and
// when the tool was ended at `limite`). Calls that overlap share one run: a call made while a run is still
// going waits for that run's answer instead of starting another tasklist. The launcher has one environment
// and one runner, so the shared run is the same whichever call started it.
std::string_view sessao_arcanemp(const sistema::Ambiente& ambiente, const sistema::Processos& processos,
                                 std::chrono::milliseconds limite = limite_tasklist);

} // namespace sessao
