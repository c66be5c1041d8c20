// The desktop shortcut "ArcaneMP.lnk" to the installed ArcaneMP client, made by Windows PowerShell with the
// WScript.Shell object, and its marker file "atalho-arcanemp" in the launcher data folder.
#pragma once

#include "sistema/ambiente.hpp"
#include "sistema/processos.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace atalho {

// The one-line script: the folder from ORVEL_ATALHO_PASTA, else the Desktop; the name from
// ORVEL_ATALHO_NOME; target, working folder and icon from ORVEL_ATALHO_ALVO. Paths travel only through the
// environment, so they need no quoting inside the script.
inline constexpr std::string_view script =
    "$d = $env:ORVEL_ATALHO_PASTA; if (-not $d) { $d = [Environment]::GetFolderPath('Desktop') }; "
    "$s = (New-Object -ComObject WScript.Shell).CreateShortcut((Join-Path $d $env:ORVEL_ATALHO_NOME)); "
    "$s.TargetPath = $env:ORVEL_ATALHO_ALVO; $s.WorkingDirectory = (Split-Path $env:ORVEL_ATALHO_ALVO); "
    "$s.IconLocation = $env:ORVEL_ATALHO_ALVO + ',0'; $s.Save()";

inline constexpr std::string_view nome_atalho = "ArcaneMP.lnk";
inline constexpr std::string_view nome_marcador = "atalho-arcanemp";

// "<SystemRoot>\System32\WindowsPowerShell\v1.0\powershell.exe" (never looked up in the current folder). On
// other systems the same folders below an absolute SystemRoot, which only tests set. Nothing otherwise.
std::optional<std::filesystem::path> programa_powershell(const sistema::Ambiente& ambiente);

// How long PowerShell may take to make the shortcut before it is ended: far beyond a cold start of
// PowerShell on a slow machine with a virus scanner looking at it.
inline constexpr std::chrono::milliseconds limite_powershell = std::chrono::minutes(3);

// Blocking. Runs PowerShell for the client program `programa`; on exit code 0 writes the marker "1" into the
// data folder (when there is one; its errors ignored) and answers true. False when PowerShell could not be
// started, ended with another code or was ended at `limite`; no marker then.
bool criar_atalho(const sistema::Ambiente& ambiente, const sistema::Processos& processos,
                  const std::filesystem::path& programa,
                  std::chrono::milliseconds limite = limite_powershell);

// Blocking, after an installation: `criar_atalho` with the process environment and runner.
bool atalho_apos_instalar(const std::filesystem::path& programa);

// Blocking, at every launcher start: makes the shortcut when the installed client exists and the marker does
// not.
void garantir_atalho(const sistema::Ambiente& ambiente, const sistema::Processos& processos);
void garantir_atalho();

} // namespace atalho
