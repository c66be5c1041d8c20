// Paths of the Windows tools the launcher runs (tasklist.exe, tar.exe, Windows PowerShell), built below the
// Windows folder named by `SystemRoot`.
#pragma once

#include "sistema/ambiente.hpp"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace sistema {

// "<SystemRoot>\System32\<componentes...>" ("C:\Windows" when `SystemRoot` is unset; a "\" is put between
// unless the value already ends in "\" or "/"). Nothing when the value is empty or not a fully qualified
// Windows path (a drive letter, ":" and a separator, or a UNC path "\\server\share"): a tool is never looked
// up relative to the current folder or the current drive.
// Example: caminho_ferramenta_sistema(ambiente_do_sistema(), {"tasklist.exe"}),
//          caminho_ferramenta_sistema(ambiente, {"WindowsPowerShell", "v1.0", "powershell.exe"}).
std::optional<std::filesystem::path>
caminho_ferramenta_sistema(const Ambiente& ambiente, std::initializer_list<std::string_view> componentes);

// True for a fully qualified Windows path: "X:\..." or "X:/..." with an ASCII drive letter, or a UNC path
// beginning with two separators and a non-empty server name ("\\server\share", "\\?\C:\...").
bool caminho_windows_absoluto(const std::filesystem::path& caminho);

} // namespace sistema
