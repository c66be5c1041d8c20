#include "casca/texto_ponte.hpp"

#include "sistema/utf8.hpp"

#include <new>

namespace casca {

namespace {

// The scalar value of the well-formed UTF-8 sequence at the front of `texto` and its length; length 0 when
// the front is ill-formed.
std::pair<char32_t, std::size_t> decodificar(std::string_view texto) {
    const auto b = static_cast<unsigned char>(texto[0]);
    if (b < 0x80)
        return {b, 1};
    std::size_t tamanho = 0;
    unsigned char min2 = 0x80, max2 = 0xBF;
    char32_t valor = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        tamanho = 2;
        valor = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        tamanho = 3;
        valor = b & 0x0F;
        min2 = b == 0xE0 ? 0xA0 : 0x80;
        max2 = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        tamanho = 4;
        valor = b & 0x07;
        min2 = b == 0xF0 ? 0x90 : 0x80;
        max2 = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    if (texto.size() < tamanho)
        return {0, 0};
    for (std::size_t i = 1; i < tamanho; ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < (i == 1 ? min2 : 0x80) || c > (i == 1 ? max2 : 0xBF))
            return {0, 0};
        valor = (valor << 6) | (c & 0x3F);
    }
    return {valor, tamanho};
}

template <class J> TextoPonte serializar(const J& valor) {
    using Serializador = nlohmann::detail::serializer<J>;
    TextoPonte saida;
    saida.reserve(64); // in a block of its own from the start, never inside the string object
    // The serializer keeps pieces of the text in a buffer of its own: it lives here, and is wiped after.
    alignas(Serializador) unsigned char area[sizeof(Serializador)];
    struct Limpeza {
        Serializador* serializador;
        unsigned char* area;
        ~Limpeza() {
            serializador->~Serializador();
            sistema::zerar_memoria(area, sizeof(Serializador));
        }
    } limpeza{new (area) Serializador(nlohmann::detail::output_adapter<char, TextoPonte>(saida), ' ',
                                      J::error_handler_t::replace),
              area};
    limpeza.serializador->dump(valor, false, false, 0);
    return saida;
}

} // namespace

TextoPonte utf8_da_ponte(std::u16string_view texto) {
    TextoPonte saida;
    saida.reserve(texto.size() * 3);
    sistema::acrescentar_de_utf16(saida, texto, false);
    return saida;
}

TextoPonte16 utf16_da_ponte(std::string_view texto) {
    TextoPonte16 saida;
    saida.reserve(texto.size());
    while (!texto.empty()) {
        auto [valor, tamanho] = decodificar(texto);
        if (tamanho == 0) {
            valor = 0xFFFD;
            tamanho = 1;
        }
        if (valor >= 0x10000) {
            saida += static_cast<char16_t>(0xD800 + ((valor - 0x10000) >> 10));
            saida += static_cast<char16_t>(0xDC00 + ((valor - 0x10000) & 0x3FF));
        } else {
            saida += static_cast<char16_t>(valor);
        }
        texto.remove_prefix(tamanho);
    }
    return saida;
}

TextoPonte texto_json(const nlohmann::json& valor) {
    return serializar(valor);
}

TextoPonte texto_json(const nlohmann::ordered_json& valor) {
    return serializar(valor);
}

TextoPonte texto_json(const JsonPonte& valor) {
    return serializar(valor);
}

} // namespace casca
