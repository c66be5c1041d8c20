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
    // For `executar`: how long the program may run. The program runs as the head of a group, and the limit
    // holds for the group: once the program has run this long the whole group is ended and the run answers
    // an error. A program that ends by itself in time answers with its own exit code and output, and what
    // is left of its group is ended then. What the group holds differs:
    //   - Windows: a job object that allows no breakaway, so every process the program starts, and every
    //     process those start, down the whole tree.
    //   - Linux: a process group of the program's own, which its children join and may leave: a descendant
    //     that moves to another group or session (setsid, setpgid, a program that daemonises itself) is
    //     out of reach and keeps running.
    // No limit when absent: the run still ends with the program, but what it left running is left alone
    // (it may be a program started on purpose) and only loses the pipes.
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
    // neither pipe can fill. The run ends when the program does, even while something it started still
    // holds the pipes: the output is what the pipes hold by then. An error when it cannot be started, or
    // when it was ended at its limit. Only memory running out throws, and the program is ended and waited
    // for first.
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
