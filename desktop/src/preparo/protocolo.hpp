// Whether Windows has an open command for the `arcanemp` URL scheme whose program exists on disk. The
// launcher only reads the registration; it never writes, repairs or removes it.
#pragma once

#include "sistema/registro.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace protocolo {

// The program path of an open command: the text between the first two double quotes when it begins with
// one, else the text up to and including its first ".exe" (ASCII case ignored); trimmed, and only when it
// ends in ".exe". Nothing for a command of neither form.
std::optional<std::string> programa_do_comando(std::string_view comando);

// Tries the current user's, the machine's and the classes root's registration, in that order; true at the
// first whose program is an existing file (links followed).
bool arcanemp_registrado(const sistema::Registro& registro);

} // namespace protocolo
