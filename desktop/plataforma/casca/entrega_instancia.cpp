/*
 * Packs and unpacks the hand-over record. montar_entrega puts the directory first and each
 * argument after a zero byte; ler_entrega cuts at every zero byte.
 */
#include "casca/entrega_instancia.hpp"

#include "sistema/texto_utf16.hpp"

namespace casca {

std::string montar_entrega(const Entrega& entrega) {
    std::string dados = entrega.diretorio;
    for (const auto& argumento : entrega.argumentos) {
        dados += '\0';
        dados += argumento;
    }
    return dados;
}

Entrega ler_entrega(std::string_view dados) {
    Entrega entrega;
    std::size_t fim = dados.find('\0');
    entrega.diretorio = sistema::utf8_com_substituicao(dados.substr(0, fim));
    // Each zero byte opens one more argument. For example, "d\0a\0" gives directory "d" and
    // arguments "a" and "", while a payload with no zero byte gives no arguments.
    while (fim != std::string_view::npos) {
        const std::size_t inicio = fim + 1;
        fim = dados.find('\0', inicio);
        entrega.argumentos.push_back(sistema::utf8_com_substituicao(
            dados.substr(inicio, fim == std::string_view::npos ? fim : fim - inicio)));
    }
    return entrega;
}

} // namespace casca
