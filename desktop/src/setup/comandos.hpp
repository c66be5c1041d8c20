// The setup program's command table: `estado_instalador`, `instalar_launcher`, `progresso_instalador` and
// `abrir_launcher`. None of them rejects on its own; a name outside the table is left to the shell.
#pragma once

#include "casca/chamada.hpp"

namespace setup {

// Reaches the phase record (casca::Guardado<setup::Estado>) and the context (setup::Contexto) through the
// call's managed state. `instalar_launcher` is answered from a task on the asynchronous run time; the other
// three are answered before this returns.
bool despachar_comando_instalador(casca::Chamada& chamada);

} // namespace setup
