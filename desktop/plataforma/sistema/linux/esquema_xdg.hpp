// A URL scheme's handler as a Linux desktop registers it (freedesktop.org's MIME applications associations
// and desktop entries): the application that mimeapps.list names the default for "x-scheme-handler/<scheme>"
// and the command line of its desktop entry. It is what the Windows registry's open command of a URL
// protocol is on Windows, and the Linux registry answers that key from it.
#pragma once

#include "sistema/ambiente.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace sistema::xdg {

// The Exec line (its escapes decoded) of the default handler of `esquema`: the first desktop entry listed
// under [Default Applications] for "x-scheme-handler/<esquema>" (lower case) that exists, the lists read
// from $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/*/applications in
// that order (the XDG base-directory defaults when unset), the entries looked up in $XDG_DATA_HOME and
// $XDG_DATA_DIRS. Nothing when no handler is registered or its entry has no Exec line.
std::optional<std::string> comando_do_esquema(const Ambiente& ambiente, std::string_view esquema);

} // namespace sistema::xdg
