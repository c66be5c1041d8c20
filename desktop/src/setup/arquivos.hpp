// The few operating-system operations of the setup program: its temporary folder, its process identifier,
// appending a line to a shared file, and writing the installer package into a folder only this user can
// open. Windows and POSIX implementations side by side (arquivos_windows.cpp, arquivos_posix.cpp).
#pragma once

#include "resultado.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace setup {

// The user's temporary folder as the system reports it: GetTempPath2W where the system offers it, else
// GetTempPathW; TMPDIR (else /tmp) on POSIX systems.
std::filesystem::path pasta_temporaria();

std::uint32_t id_do_processo();

// Opens the file for appending (created when missing; read, write and delete sharing on Windows; never
// through a symbolic link on POSIX), writes the bytes with one unbuffered write and closes it. Every error
// is swallowed.
void anexar_ao_arquivo(const std::filesystem::path& arquivo, std::string_view bytes);

// Creates a new folder under `base` named `prefixo` plus a random suffix, failing rather than reusing a
// folder that exists. Only the current user may open it (a protected access list granting the user alone on
// Windows, mode 0700 on POSIX), and files created in it inherit that.
orvel::Resultado<std::filesystem::path> criar_pasta_privada(const std::filesystem::path& base,
                                                            std::string_view prefixo);

// Creates `arquivo` (failing when it exists) and writes all of `bytes` to it, repeating interrupted writes;
// a write that reports zero bytes is a failure. A partly written file is left where it is. On POSIX the
// file is executable by its owner only.
orvel::Vazio gravar_arquivo_novo(const std::filesystem::path& arquivo, std::span<const unsigned char> bytes);

// Twelve random hexadecimal digits, for names that must not be guessed.
std::string sufixo_aleatorio();

} // namespace setup
