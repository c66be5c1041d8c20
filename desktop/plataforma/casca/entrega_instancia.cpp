#include "casca/entrega_instancia.hpp"

#include "casca/utf8.hpp"

namespace casca {

namespace {

constexpr char32_t substituto = 0xFFFD;

} // namespace

std::string utf8_com_substituicao(std::string_view bytes) {
    std::string saida;
    saida.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            saida += static_cast<char>(b);
            ++i;
            continue;
        }
        // Length and the range of the second byte (which rules out overlong forms and surrogates).
        std::size_t tamanho = 0;
        unsigned char min2 = 0x80, max2 = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            tamanho = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            tamanho = 3;
            if (b == 0xE0)
                min2 = 0xA0;
            if (b == 0xED)
                max2 = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            tamanho = 4;
            if (b == 0xF0)
                min2 = 0x90;
            if (b == 0xF4)
                max2 = 0x8F;
        }
        if (tamanho == 0) {
            acrescentar_utf8(saida, substituto);
            ++i;
            continue;
        }
        // The maximal well-formed prefix becomes one U+FFFD when the sequence is cut short.
        std::size_t lidos = 1;
        while (lidos < tamanho && i + lidos < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i + lidos]);
            const unsigned char min = lidos == 1 ? min2 : 0x80, max = lidos == 1 ? max2 : 0xBF;
            if (c < min || c > max)
                break;
            ++lidos;
        }
        if (lidos == tamanho)
            saida.append(bytes.substr(i, tamanho));
        else
            acrescentar_utf8(saida, substituto);
        i += lidos;
    }
    return saida;
}

std::string utf16_para_utf8(std::u16string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char16_t u = texto[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < texto.size() && texto[i + 1] >= 0xDC00 &&
            texto[i + 1] <= 0xDFFF) {
            acrescentar_utf8(saida,
                             0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(texto[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            acrescentar_utf8(saida, substituto);
        } else {
            acrescentar_utf8(saida, u);
        }
    }
    return saida;
}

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
    entrega.diretorio = utf8_com_substituicao(dados.substr(0, fim));
    while (fim != std::string_view::npos) {
        const std::size_t inicio = fim + 1;
        fim = dados.find('\0', inicio);
        entrega.argumentos.push_back(
            utf8_com_substituicao(dados.substr(inicio, fim == std::string_view::npos ? fim : fim - inicio)));
    }
    return entrega;
}

} // namespace casca
