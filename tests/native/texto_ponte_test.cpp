// The bridge's texts: no block released on the token's way through the bridge still holds the token.
// This program searches every block released for the token (blocos_liberados.hpp); the same way with the
// real credential store is in cofre_linux_test (and cofre_win32_test under Wine).
#include "casca/texto_ponte.hpp"
#include "native/caminho_do_token.hpp"
#include "native/falsos_plataforma.hpp"

#include <gtest/gtest.h>
#include <string_view>

namespace {

const std::string_view token = "Tk9-vG2qXz7LwP4sRb1NcD8yHf3JmU6eAo5KiW0tQlZxEr";

TEST(TextoPonte, BlocosLiberadosJaEstaoZerados) {
    // The search finds the token in a plain string that grew, as UTF-8 and as UTF-16 (and so it can
    // fail)...
    {
        teste::VigiaDeBlocos vigia(token);
        {
            std::string comum;
            for (char c : token)
                comum += c;
        }
        vigia.parar();
        EXPECT_GT(vigia.blocos_com_segredo(), 0);
    }
    {
        const auto largo = sistema::utf8_para_utf16(token).value();
        teste::VigiaDeBlocos vigia(token);
        { std::u16string comum(largo); }
        vigia.parar();
        EXPECT_EQ(vigia.blocos_com_segredo(), 1);
    }
    // ...and in none of the blocks a bridge text leaves behind, growing or going.
    teste::VigiaDeBlocos vigia(token);
    {
        casca::TextoPonte texto;
        for (char c : token)
            texto += c;
        casca::JsonPonte json = casca::JsonPonte::object();
        json["token"] = texto;
        json["lista"].push_back(texto);
        casca::TextoPonte16 largo;
        for (char c : token)
            largo += static_cast<char16_t>(c);
    }
    vigia.parar();
    EXPECT_EQ(vigia.blocos_com_segredo(), 0);
    EXPECT_GT(vigia.blocos_vistos(), 3u);
}

TEST(TextoPonte, CaminhoDoTokenPelaPonteNaoDeixaCopias) {
    falsos::Cofre cofre;
    const auto caminho = teste::percorrer_caminho_do_token(cofre, token);
    teste::conferir_caminho_do_token(caminho, token);
    EXPECT_EQ(cofre.entradas["token.Orvel RP Launcher"], token);
}

TEST(TextoPonte, ConversoesUtf16) {
    const std::u16string com_par = u"tökén 🎮";
    EXPECT_EQ(casca::utf8_da_ponte(com_par), "tökén 🎮");
    EXPECT_EQ(std::u16string(casca::utf16_da_ponte("tökén 🎮")), com_par);
    // An unpaired surrogate, and ill-formed UTF-8, become U+FFFD.
    EXPECT_EQ(casca::utf8_da_ponte(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\uFFFDb");
    EXPECT_EQ(casca::utf8_da_ponte(std::u16string(1, char16_t(0xDC00))), "\uFFFD");
    EXPECT_EQ(std::u16string(casca::utf16_da_ponte("a\xFF"
                                                   "b\xC3")),
              u"a\uFFFDb\uFFFD");
}

TEST(TextoPonte, TextoJsonComoODoNlohmann) {
    const nlohmann::json valores[] = {
        nullptr, "tok\"ção\n", 18446744073709551615u,
        -5,      1.5,          nlohmann::json::parse(R"({"b":[1,{"a":null}],"a":"\u0001"})")};
    for (const auto& valor : valores)
        EXPECT_EQ(std::string(casca::texto_json(valor)), valor.dump());
    EXPECT_EQ(casca::texto_json(nlohmann::json(std::string("a\xFF"))), "\"a\uFFFD\"");
    nlohmann::ordered_json registro;
    registro["z"] = 1;
    registro["a"] = "é";
    EXPECT_EQ(casca::texto_json(registro), R"({"z":1,"a":"é"})");
}

} // namespace
