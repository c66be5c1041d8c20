// The parts of the HTTP clients that do not depend on the system's HTTP library: which answers are
// redirects, which redirect hops may be followed, and how header lines split into names and values.
#pragma once

#include "sistema/http.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sistema::http_comum {

// 301, 302, 303, 307 and 308: answers whose Location the client follows itself.
bool e_redirecionamento(long status);

// Whether a redirect may be followed: within the configured number of hops (`saltos` already made),
// never from https down to http, and only to https when the client is limited to it. Both ends are http
// or https addresses; `de_https` and `para_https` say which.
bool salto_permitido(const OpcoesHttp& opcoes, int saltos, bool de_https, bool para_https);

// Removes spaces, tabs and line breaks from both ends.
std::string aparado(std::string_view texto);

// A "name: value" header line as its trimmed name and value; nothing when the line has no colon.
std::optional<std::pair<std::string, std::string>> campo_de_cabecalho(std::string_view linha);

// The fields of an answer's whole head as one text (the status line first, then one field per line, lines
// ended by "\n" or "\r\n"), in their order; lines without a colon are skipped.
CabecalhosHttp campos_do_cabecalho(std::string_view cabecalho);

} // namespace sistema::http_comum
