// The CSV output of tasklist.exe ("/FO CSV /NH"): one process a line, the quoted image name first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tasklist {

// The image name of every line that begins with a double quote once trimmed of Unicode white space: the
// text after that quote up to the next one (or the end of the line), ASCII letters in lower case. Other
// lines give nothing. Lines end at each line feed.
std::vector<std::string> nomes_de_processo(std::string_view saida);

} // namespace tasklist
