// Child processes: tools run to completion (tar, tasklist, PowerShell, an installer package) and programs
// started without waiting (ArcaneMPLauncher.exe, the installed launcher).
#pragma once

#include "resultado.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sistema {

struct Execucao {
    std::filesystem::path programa; // a full path; never looked up in PATH or the current folder
    std::vector<std::string>
        argumentos; // UTF-8; on Windows quoted into one command line by the C run-time rules
    std::optional<std::filesystem::path> pasta; // working directory; the caller's when absent
    std::vector<std::pair<std::string, std::string>>
        ambiente_extra;     // set on top of the inherited environment
    bool sem_janela = true; // CREATE_NO_WINDOW (0x08000000) on Windows
    // For `executar`: how long the program may run. Once it has run this long it is ended (TerminateProcess
    // on Windows, SIGKILL elsewhere) and the run answers an error. No limit when absent.
    std::optional<std::chrono::milliseconds> limite;
};

struct Saida {
    int codigo = -1;   // exit code
    std::string saida; // everything written to standard output
    std::string erros; // everything written to standard error
};

class Processos {
public:
    virtual ~Processos() = default;
    // Runs the program and waits for it, reading standard output and error at the same time so that
    // neither pipe can fill. An error when it cannot be started, or when it was ended at its limit.
    virtual orvel::Resultado<Saida> executar(const Execucao& execucao) const = 0;
    // Starts the program and returns at once; an error when it cannot be started.
    virtual orvel::Vazio iniciar(const Execucao& execucao) const = 0;
};

const Processos& processos_do_sistema();

// The Windows command line (UTF-8) for a program and its arguments, each quoted only where needed, by the
// rules that CommandLineToArgvW and the C run-time use to split it again.
std::string linha_de_comando_windows(const std::filesystem::path& programa,
                                     const std::vector<std::string>& argumentos);

} // namespace sistema
