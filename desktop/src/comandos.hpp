// The launcher's command table and the update progress record it answers from.
#pragma once

#include "casca/chamada.hpp"
#include "sistema/tarefas.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace comandos {

// The update progress: fields in the order `fase`, `baixado`, `total`, `versao`; `fase` is "",
// "baixando" or "instalando"; `versao` is kept once an update was found. Inside casca::Guardado.
struct Atualizacao {
    std::string fase;
    std::uint64_t baixado = 0;
    std::uint64_t total = 0;
    std::string versao;
};

// The launcher's command table: true when `chamada.comando` is one of its twelve commands. The
// asynchronous ones run as tasks on `tarefas` (the process-wide run time when not given).
bool despachar_comando(casca::Chamada& chamada);
bool despachar_comando(casca::Chamada& chamada, sistema::Tarefas& tarefas);

// How an asynchronous command runs: the call moves into a task on `tarefas`, whose body answers it. A body
// that throws is answered with `falha`, the command's own failure word, and nothing else ends.
void iniciar_comando_em_tarefa(casca::Chamada& chamada, void (*corpo)(casca::Chamada&),
                               std::string_view falha, sistema::Tarefas& tarefas);

} // namespace comandos
