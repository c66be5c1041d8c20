// The JSON reader of the bridge's page messages. It builds the tree straight in wiped blocks (JsonPonte),
// so that no buffer of the reader keeps a piece of a message (a general-purpose parser keeps copies of each
// token it reads in buffers of its own, released unwiped).
#pragma once

#include "casca/texto_ponte.hpp"

#include <optional>
#include <string_view>

namespace casca {

// Deepest nesting of arrays and objects in a message; a page's call has two levels.
inline constexpr int profundidade_maxima_json_ponte = 64;

// Reads one JSON document (RFC 8259): a value with only spaces, tabs, line feeds and carriage returns
// around it, after an optional UTF-8 byte-order mark; strings of well-formed UTF-8 without control
// characters, with paired surrogates in their escapes; an integer without fraction or exponent as an
// unsigned or, when negative, a signed 64-bit number where it fits, any other number as a double (one too
// large for a double is refused, one too small is 0); the last of two equal keys wins. Nothing for any other
// text, or for nesting deeper than profundidade_maxima_json_ponte.
std::optional<JsonPonte> ler_json_ponte(std::string_view texto);

} // namespace casca
