// The link opener as a component of the application, registered with its defaults. The page reaches it
// only through `abrir_link`: no window is granted the opener's own commands.
#pragma once

#include "casca/aplicacao.hpp"

#include <memory>

namespace links {

std::unique_ptr<casca::Componente> componente_abridor();

} // namespace links
