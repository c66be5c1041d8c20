#include "sessao/tasklist.hpp"

#include "comum/unicode.hpp"

namespace tasklist {

std::vector<std::string> nomes_de_processo(std::string_view saida) {
    std::vector<std::string> nomes;
    while (!saida.empty()) {
        const auto fim = saida.find('\n');
        std::string_view linha = saida.substr(0, fim);
        saida = fim == std::string_view::npos ? std::string_view() : saida.substr(fim + 1);

        linha = unicode::aparar(linha);
        if (!linha.starts_with('"'))
            continue;
        linha.remove_prefix(1);
        nomes.push_back(unicode::minusculas_ascii(linha.substr(0, linha.find('"'))));
    }
    return nomes;
}

} // namespace tasklist
