#include "arcanemp.hpp"

namespace arcanemp {

bool abrir_programa(const sistema::Processos& processos, const std::filesystem::path& programa) {
    // A relative path would be resolved against the launcher's current folder: never start one.
    if (programa.empty() || !programa.has_relative_path() || !programa.is_absolute())
        return false;
    auto pasta = programa.parent_path();
    if (pasta.empty())
        return false;

    sistema::Execucao execucao;
    execucao.programa = programa;
    execucao.pasta = std::move(pasta);
    execucao.sem_janela = false;
    return processos.iniciar(execucao).ok();
}

} // namespace arcanemp
