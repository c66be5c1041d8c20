// The local origin of the WebView2 web view: the pages of the asset table are served as
// http://orvel.localhost/<path>. A host under .localhost is this machine's loopback address, so no request
// for it may go to the network: the web view's resource hook answers every one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace casca::win32 {

inline constexpr std::string_view origem_local = "http://orvel.localhost";

// True for the origin itself and every address under it (scheme and host compared without case).
bool endereco_local(std::string_view url);

// The path of a local address, percent-decoded, without query and fragment; nothing when the address is
// not local or its path is malformed (a bad escape, an escaped NUL).
std::optional<std::string> caminho_local(std::string_view url);

// The address a window opens for a page of the asset table.
std::string endereco_da_pagina(std::string_view pagina);

} // namespace casca::win32
