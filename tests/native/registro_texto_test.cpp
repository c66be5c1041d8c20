// Decoding of registry text values from their raw bytes.
#include "sistema/registro.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using sistema::decodificar_texto_registro;

// UTF-16LE bytes of a sequence of code units.
std::vector<std::uint8_t> bytes(std::u16string_view unidades) {
    // Each code unit becomes two bytes, low byte first, so u'a' (0x0061) gives 0x61 then 0x00. No
    // terminator is added.
    std::vector<std::uint8_t> b;
    for (char16_t u : unidades) {
        b.push_back(static_cast<std::uint8_t>(u & 0xFF));
        b.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return b;
}

// One table row: a registry type number, the raw bytes, and the text expected from them.
struct Caso {
    const char* nome;
    // The raw registry type, passed through unchanged. The rows use 1 (REG_SZ), 2 (REG_EXPAND_SZ)
    // and 7 (REG_MULTI_SZ) as text, and 0, 3, 4 and 11 as non-text.
    std::uint32_t tipo;
    std::vector<std::uint8_t> dados;
    // nullopt marks a type the decoder must reject. That is different from an empty string, which
    // is a text value with no characters.
    std::optional<std::string> esperado;
};

TEST(DecodificarTextoRegistro, Tabela) {
    // Four bytes of "ab" plus one more makes five bytes. The expected "ab" shows the odd byte is
    // dropped, not paired with anything past the end.
    auto impar = bytes(u"ab");
    impar.push_back(0x41); // a lone last byte
    // Strings with NULs are built with an explicit count, because the literal alone would stop at
    // the first NUL. For example, u"x\0\0\0" with count 4 keeps all four units.
    const std::vector<Caso> casos = {
        {"REG_SZ with its NUL", 1, bytes(std::u16string(u"C:\\Steam\0", 9)), "C:\\Steam"},
        {"REG_SZ without a NUL", 1, bytes(u"sem nulo"), "sem nulo"},
        {"REG_SZ with several trailing NULs", 1, bytes(std::u16string(u"x\0\0\0", 4)), "x"},
        {"REG_SZ keeps an inner NUL", 1, bytes(std::u16string(u"a\0b\0", 4)), std::string("a\0b", 3)},
        {"REG_SZ non-ASCII", 1, bytes(u"Documentos çã \U0001F3B2"), "Documentos çã \U0001F3B2"},
        {"REG_EXPAND_SZ is not expanded", 2, bytes(std::u16string(u"%USERPROFILE%\\Downloads\0", 24)),
         "%USERPROFILE%\\Downloads"},
        {"REG_MULTI_SZ joins with line feeds", 7, bytes(std::u16string(u"um\0dois\0tres\0\0", 15)),
         "um\ndois\ntres"},
        {"REG_MULTI_SZ with an empty string inside", 7, bytes(std::u16string(u"a\0\0b\0\0", 6)), "a\n\nb"},
        {"unpaired high surrogate", 1, bytes(u"a\xD800z"), "a\uFFFDz"},
        {"unpaired low surrogate", 1, bytes(u"\xDC00"), "\uFFFD"},
        {"high surrogate at the end before the NUL", 1, bytes(std::u16string(u"a\xD83C\0", 3)), "a\uFFFD"},
        {"odd length drops the last byte", 1, impar, "ab"},
        {"one byte only", 1, {0x41}, ""},
        {"empty value", 1, {}, ""},
        {"only NULs", 7, bytes(std::u16string(u"\0\0", 2)), ""},
        {"REG_DWORD is not text", 4, {1, 0, 0, 0}, std::nullopt},
        {"REG_BINARY is not text", 3, bytes(u"texto"), std::nullopt},
        {"REG_NONE is not text", 0, bytes(u"texto"), std::nullopt},
        {"REG_QWORD is not text", 11, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
    };
    // Comparing optionals means "empty value" (expects "") and "REG_DWORD is not text" (expects
    // nullopt) check different outcomes.
    for (const auto& c : casos)
        EXPECT_EQ(decodificar_texto_registro(c.tipo, c.dados), c.esperado) << c.nome;
}

} // namespace
