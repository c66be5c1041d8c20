// Hands a verified update package to Windows: recognises its kind, writes the installer into a fresh
// private folder under the temporary folder and starts it through the shell with the update switches.
#pragma once

#include "resultado.hpp"
#include "sistema/iniciador_shell.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace atualizacao {

enum class TipoPacote { executavel, msi, zip };

// "MZ": a Windows executable (the launcher's NSIS installers); D0 CF 11 E0 A1 B1 1A E1: a Windows Installer
// database; "PK" with 03 04, 05 06 or 07 08: a ZIP archive. Nothing for anything else.
std::optional<TipoPacote> tipo_do_pacote(std::span<const std::uint8_t> pacote);

// One launcher argument for the installer's "/ARGS": enclosed in double quotes when it is empty or holds a
// blank, a tab or "/"; inner double quotes, and the backslashes before them, escaped by the Windows
// command-line rules.
std::string argumento_entre_aspas(std::string_view argumento);

// The NSIS installer's parameters: "/P /UPDATE /R /ARGS" (passive, update, start the launcher again with
// the arguments that follow), then the launcher's own arguments.
std::string parametros_nsis(const std::vector<std::string>& argumentos);

// msiexec.exe's parameters for a Windows Installer package, in passive mode, starting the launcher again.
std::string parametros_msi(const std::filesystem::path& pacote, const std::vector<std::string>& argumentos);

struct Entrega {
    const sistema::IniciadorShell* shell = nullptr;
    std::filesystem::path pasta_temporaria;       // the user's temporary folder
    std::vector<std::string> argumentos;          // the launcher's own arguments after its path
    std::optional<std::filesystem::path> msiexec; // the Windows Installer's full path, for MSI packages
};

// Creates a new folder, readable by its owner only where the system has such permissions, with an
// unpredictable name under `base`; never reuses one that exists.
orvel::Resultado<std::filesystem::path> criar_pasta_privada(const std::filesystem::path& base);

// Writes the installer and has the shell start it. Success once the shell accepted it; the caller then
// ends the launcher. Call only with a package whose signature has been verified.
orvel::Vazio entregar_instalador(std::span<const std::uint8_t> pacote, const Entrega& entrega);

} // namespace atualizacao
