// Steam's library list (steamapps/libraryfolders.vdf): a strict reader of its nested key/value text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace steam_vdf {

// Every non-empty value of a key "path" (ASCII case ignored), at any depth, in file order. Any fault of
// the text (an unclosed token or block, a "{" without a name, a "}" too many, a key left without a value,
// a bare word, text that is not well-formed UTF-8) gives no libraries at all.
std::vector<std::string> ler_bibliotecas_steam(std::string_view texto);

} // namespace steam_vdf
