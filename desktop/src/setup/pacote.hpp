// The launcher's installer package carried inside the setup program (its read-only data). Defined only in
// Orvel-RP-Setup, by a source the build generates around the package file.
#pragma once

#include <span>

namespace setup {

std::span<const unsigned char> instalador_embutido();

} // namespace setup
