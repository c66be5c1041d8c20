#include "comum/unicode.hpp"

namespace unicode {

std::optional<Passo> decodificar(std::string_view texto) {
    if (texto.empty())
        return std::nullopt;
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(texto[i]);
    };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80)
        return Passo{b0, 1};

    std::size_t tamanho;
    char32_t valor;
    unsigned char menor = 0x80, maior = 0xBF; // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        tamanho = 2;
        valor = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        tamanho = 3;
        valor = b0 & 0x0F;
        if (b0 == 0xE0)
            menor = 0xA0; // overlong
        else if (b0 == 0xED)
            maior = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        tamanho = 4;
        valor = b0 & 0x07;
        if (b0 == 0xF0)
            menor = 0x90; // overlong
        else if (b0 == 0xF4)
            maior = 0x8F; // above U+10FFFF
    } else {
        return std::nullopt;
    }
    if (texto.size() < tamanho)
        return std::nullopt;
    for (std::size_t i = 1; i < tamanho; ++i) {
        const unsigned char b = byte(i);
        const unsigned char baixo = i == 1 ? menor : 0x80;
        const unsigned char alto = i == 1 ? maior : 0xBF;
        if (b < baixo || b > alto)
            return std::nullopt;
        valor = (valor << 6) | (b & 0x3F);
    }
    return Passo{valor, tamanho};
}

bool utf8_valido(std::string_view texto) {
    while (!texto.empty()) {
        auto passo = decodificar(texto);
        if (!passo)
            return false;
        texto.remove_prefix(passo->bytes);
    }
    return true;
}

bool espaco_branco(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view aparar(std::string_view texto) {
    while (!texto.empty()) {
        auto passo = decodificar(texto);
        if (!passo || !espaco_branco(passo->valor))
            break;
        texto.remove_prefix(passo->bytes);
    }
    while (!texto.empty()) {
        // The last character starts at the last byte that is not a continuation byte (at most 4 back).
        std::size_t inicio = texto.size() - 1;
        while (inicio > 0 && texto.size() - inicio < 4 &&
               (static_cast<unsigned char>(texto[inicio]) & 0xC0) == 0x80)
            --inicio;
        auto passo = decodificar(texto.substr(inicio));
        if (!passo || inicio + passo->bytes != texto.size() || !espaco_branco(passo->valor))
            break;
        texto.remove_suffix(passo->bytes);
    }
    return texto;
}

std::optional<std::size_t> unidades_utf16(std::string_view texto) {
    std::size_t unidades = 0;
    while (!texto.empty()) {
        auto passo = decodificar(texto);
        if (!passo)
            return std::nullopt;
        unidades += passo->valor >= 0x10000 ? 2 : 1;
        texto.remove_prefix(passo->bytes);
    }
    return unidades;
}

char minuscula_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string minusculas_ascii(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida)
        c = minuscula_ascii(c);
    return saida;
}

bool iguais_sem_caixa_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (minuscula_ascii(a[i]) != minuscula_ascii(b[i]))
            return false;
    return true;
}

std::filesystem::path caminho_de_utf8(std::string_view texto) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(texto.data()), texto.size()));
}

std::string utf8_de_caminho(const std::filesystem::path& caminho) {
    const auto u8 = caminho.u8string();
    return std::string(u8.begin(), u8.end());
}

std::vector<std::string_view> linhas(std::string_view texto) {
    std::vector<std::string_view> lista;
    while (!texto.empty()) {
        auto fim = texto.find('\n');
        auto linha = texto.substr(0, fim);
        if (!linha.empty() && linha.back() == '\r')
            linha.remove_suffix(1);
        lista.push_back(linha);
        if (fim == std::string_view::npos)
            break;
        texto.remove_prefix(fim + 1);
    }
    return lista;
}

} // namespace unicode
