// Starts a downloaded program as the desktop shell does, without waiting for it: ShellExecuteW with the
// verb "open" on Windows; on Linux, through a handler program chosen by the caller (tests use a recorder).
#pragma once

#include "resultado.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sistema {

class IniciadorShell {
public:
    virtual ~IniciadorShell() = default;
    // Opens `programa` with the verb "open", the parameter text `parametros` (a Windows command-line tail),
    // no working folder and the window shown. Succeeds once the system has accepted the request.
    virtual orvel::Vazio abrir(const std::filesystem::path& programa, std::string_view parametros) const = 0;
};

// Windows: the shell itself. Linux: refuses every request (nothing here can run a Windows installer).
const IniciadorShell& iniciador_shell_do_sistema();

#if !defined(_WIN32)
// Runs `manipulador` with the program's path followed by the parameters, split by the Windows command-line
// rules. Linux only: on Windows the shell itself is the handler.
std::unique_ptr<IniciadorShell> criar_iniciador_shell(std::filesystem::path manipulador);
#endif

// Splits a Windows command-line tail into arguments by the rules of CommandLineToArgvW: blanks and tabs
// separate; double quotes group; 2n backslashes before a quote give n and the quote groups, 2n+1 give n
// and a literal quote; other backslashes stand for themselves.
std::vector<std::string> dividir_parametros_windows(std::string_view parametros);

// This process's command-line arguments after the program path, as UTF-8 (what cannot be converted
// becomes U+FFFD).
std::vector<std::string> argumentos_do_processo();

} // namespace sistema
