/*
 * Opens Windows programs on Linux. The system-wide launcher always answers an error, while one
 * built with a handler path starts that handler with the program and its parameters and does not
 * wait. Also reads back the process's own arguments.
 */
#include "sistema/iniciador_shell.hpp"

#include "sistema/processos.hpp"

#include <fstream>
#include <iterator>

namespace sistema {

namespace {

// This is what iniciador_shell_do_sistema returns, so without an explicit handler every open
// fails.
class SemManipulador final : public IniciadorShell {
public:
    orvel::Vazio abrir(const std::filesystem::path&, std::string_view) const override {
        return orvel::erro(std::string("no handler for Windows programs on this system"));
    }
};

class ComManipulador final : public IniciadorShell {
public:
    explicit ComManipulador(std::filesystem::path manipulador) : manipulador_(std::move(manipulador)) {}

    orvel::Vazio abrir(const std::filesystem::path& programa, std::string_view parametros) const override {
        Execucao execucao;
        execucao.programa = manipulador_;
        // The program path goes first, so the handler gets it as its first argument, followed by
        // each piece of the split parameters.
        execucao.argumentos.push_back(programa.string());
        for (auto& argumento : dividir_parametros_windows(parametros))
            execucao.argumentos.push_back(std::move(argumento));
        execucao.sem_janela = false;
        return processos_do_sistema().iniciar(execucao);
    }

private:
    std::filesystem::path manipulador_;
};

} // namespace

const IniciadorShell& iniciador_shell_do_sistema() {
    static const SemManipulador iniciador;
    return iniciador;
}

std::unique_ptr<IniciadorShell> criar_iniciador_shell(std::filesystem::path manipulador) {
    return std::make_unique<ComManipulador>(std::move(manipulador));
}

std::vector<std::string> argumentos_do_processo() {
    std::ifstream arquivo("/proc/self/cmdline", std::ios::binary);
    // /proc/self/cmdline ends each argument with a NUL, e.g. "app\0-x\0" gives "app" and "-x".
    const std::string tudo{std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>()};
    std::vector<std::string> argumentos;
    std::size_t inicio = 0;
    while (inicio < tudo.size()) {
        auto fim = tudo.find('\0', inicio);
        // A last argument without a trailing NUL still counts, up to the end.
        if (fim == std::string::npos)
            fim = tudo.size();
        argumentos.emplace_back(tudo, inicio, fim - inicio);
        inicio = fim + 1;
    }
    if (!argumentos.empty())
        argumentos.erase(argumentos.begin()); // the program path
    return argumentos;
}

} // namespace sistema
