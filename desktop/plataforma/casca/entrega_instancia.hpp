// The single-instance hand-over payload that a second start sends to the first, and the text conversions
// that make its parts UTF-8.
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

// Text as UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string utf8_com_substituicao(std::string_view bytes);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_para_utf8(std::u16string_view texto);

} // namespace casca
