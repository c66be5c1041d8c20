#include "sistema/texto_utf16.hpp"

#include "sistema/utf8.hpp"

namespace sistema {

namespace {

// Decodes UTF-16; an unpaired surrogate gives U+FFFD, or ends the conversion when `estrito`.
bool converter(std::u16string_view texto, std::string& saida, bool estrito) {
    saida.reserve(texto.size() * 3); // the most UTF-8 can take: no reallocation leaves a copy behind
    return acrescentar_de_utf16(saida, texto, estrito);
}

} // namespace

std::optional<std::u16string> utf8_para_utf16(std::string_view texto) {
    std::u16string saida;
    saida.reserve(texto.size());
    if (!acrescentar_de_utf8(saida, texto))
        return std::nullopt;
    return saida;
}

std::optional<std::string> utf16_para_utf8(std::u16string_view texto) {
    std::string saida;
    if (!converter(texto, saida, true))
        return std::nullopt;
    return saida;
}

std::string utf16_para_utf8_substituindo(std::u16string_view texto) {
    std::string saida;
    converter(texto, saida, false);
    return saida;
}

std::string utf8_com_substituicao(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    while (!texto.empty()) {
        const auto sequencia = sequencia_utf8(texto);
        if (sequencia.bem_formada)
            saida.append(texto.substr(0, sequencia.bytes));
        else
            saida.append("\xEF\xBF\xBD");
        texto.remove_prefix(sequencia.bytes);
    }
    return saida;
}

} // namespace sistema
