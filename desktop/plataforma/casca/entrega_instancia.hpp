// The single-instance hand-over payload that a second start sends to the first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace casca {

struct Entrega {
    std::string diretorio;               // the second start's working directory ("" when unreadable)
    std::vector<std::string> argumentos; // its command line, the program path first
};

// The hand-over payload: the directory, then for each argument one zero byte and the argument, all UTF-8.
std::string montar_entrega(const Entrega& entrega);
// Reads a payload as it comes from another process: cut at the zero bytes, and every part made well-formed
// UTF-8 (an ill-formed sequence becomes U+FFFD), so the record holds only UTF-8 whatever was sent.
Entrega ler_entrega(std::string_view dados);

} // namespace casca
