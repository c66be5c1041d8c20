// The bridge's JSON reader: what it takes, read as nlohmann's parser reads it, and what it refuses.
#include "casca/json_ponte.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

std::optional<nlohmann::json> ler(std::string_view texto) {
    auto lido = casca::ler_json_ponte(texto);
    if (!lido)
        return std::nullopt;
    return nlohmann::json(*lido);
}

TEST(JsonPonte, AceitaComoONlohmann) {
    const std::string casos[] = {
        R"({"comando":"token_gravar","argumentos":{"token":"abc"}})",
        " \t\r\n{ \"a\" : [ 1 , -2 , 3.5 , true , false , null , { } , [ ] ] } \n",
        R"(["\"\\\/\b\f\n\r\t","\u00e9\u20AC\ud83c\udfae","\u0000","ção 🎮"])",
        R"([0,-0,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])",
        R"([1e2,1E-2,-0.0,1.7976931348623157e308,4.9e-324,2e-400,-1e-999999999999,0.000001e-330])",
        R"({"a":1,"a":2,"b":{"a":3}})", // the last of two equal keys wins
        "\xEF\xBB\xBF{\"comando\":\"x\"}",
        R"("só um texto")",
        "7",
    };
    for (const auto& texto : casos) {
        SCOPED_TRACE(texto);
        const auto esperado = nlohmann::json::parse(texto);
        const auto lido = ler(texto);
        ASSERT_TRUE(lido);
        EXPECT_EQ(*lido, esperado);
        EXPECT_EQ(lido->dump(), esperado.dump()); // same number kinds and key sets
    }
    const auto numeros = ler(R"([18446744073709551615,-9223372036854775808,18446744073709551616,1.0])");
    ASSERT_TRUE(numeros);
    EXPECT_TRUE((*numeros)[0].is_number_unsigned());
    EXPECT_TRUE((*numeros)[1].is_number_integer() && !(*numeros)[1].is_number_unsigned());
    EXPECT_TRUE((*numeros)[2].is_number_float());
    EXPECT_TRUE((*numeros)[3].is_number_float());
}

TEST(JsonPonte, Recusa) {
    const std::string casos[] = {
        "",
        " ",
        R"({"a":1} x)",
        R"({"a":1,})",
        R"([1,])",
        R"({a:1})",
        R"({"a" 1})",
        "[01]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[1e]",
        "[-]",
        "[1e400]",
        "[-1e400]",
        "[NaN]",
        "[tru]",
        "[nulll]",
        R"(["\x"])",
        R"(["\u12"])",
        R"(["\ud83c"])",          // a high surrogate alone
        R"(["\ud83c\u0041"])",    // followed by no low one
        R"(["\udfae"])",          // a low surrogate alone
        "[\"a\tb\"]",             // a control character
        "[\"a\xFF\"]",            // ill-formed UTF-8
        "[\"\xC0\xAF\"]",         // overlong
        "[\"\xED\xA0\x80\"]",     // a surrogate in UTF-8
        "[\"\xF4\x90\x80\x80\"]", // above U+10FFFF
        "[\"\xE2\x82\"]",         // cut short
        std::string("[\"a\0b\"]", 7),
        "\xEF\xBB{}",
        "[\"sem fim",
        "{\"a\":1",
    };
    for (const auto& texto : casos) {
        SCOPED_TRACE(texto);
        EXPECT_FALSE(casca::ler_json_ponte(texto));
        EXPECT_TRUE(nlohmann::json::parse(texto, nullptr, false).is_discarded());
    }
}

TEST(JsonPonte, ZeroDepoisDoDocumentoRecusa) {
    // nlohmann's parser takes a zero byte for the end of its input and ignores what follows it.
    const std::string texto("{\"comando\":\"x\"}\0lixo", 20);
    EXPECT_FALSE(nlohmann::json::parse(texto, nullptr, false).is_discarded());
    EXPECT_FALSE(casca::ler_json_ponte(texto));
}

TEST(JsonPonte, ProfundidadeLimitada) {
    const auto aninhado = [](int niveis) {
        return std::string(niveis, '[') + std::string(niveis, ']');
    };
    EXPECT_TRUE(casca::ler_json_ponte(aninhado(casca::profundidade_maxima_json_ponte)));
    EXPECT_FALSE(casca::ler_json_ponte(aninhado(casca::profundidade_maxima_json_ponte + 1)));
    EXPECT_FALSE(casca::ler_json_ponte(std::string(100000, '{')));
}

} // namespace
