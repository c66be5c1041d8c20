// The single-instance hand-over payload and the text conversions that feed it.
#include "casca/entrega_instancia.hpp"
#include "sistema/texto_utf16.hpp"

#include <gtest/gtest.h>

TEST(EntregaInstancia, IdaEVolta) {
    const casca::Entrega casos[] = {
        {"/home/jogador", {"/opt/orvel/orvel-rp-launcher"}},
        {"C:\\Users\\Jogadora\\Área de Trabalho",
         {"C:\\orvel-rp-launcher.exe", "arcanemp://h:1?ticket=a", "", "ç"}},
        {"", {}},
        {"", {"", ""}},
        {"/só/pasta", {}},
    };
    for (const auto& entrega : casos) {
        const std::string dados = casca::montar_entrega(entrega);
        const auto lida = casca::ler_entrega(dados);
        EXPECT_EQ(lida.diretorio, entrega.diretorio);
        EXPECT_EQ(lida.argumentos, entrega.argumentos);
    }
    EXPECT_EQ(casca::montar_entrega({"/d", {"a", "b"}}), std::string("/d\0a\0b", 6));
}

TEST(EntregaInstancia, PartesMalFormadasChegamComoUtf8) {
    // Another process may send any bytes; the record holds UTF-8 all the same.
    const std::string fffd = "\xEF\xBF\xBD";
    const auto lida = casca::ler_entrega(std::string("/d\xFF\0a\xC3\0\xE2\x9C", 9));
    EXPECT_EQ(lida.diretorio, "/d" + fffd);
    EXPECT_EQ(lida.argumentos, (std::vector<std::string>{"a" + fffd, fffd}));
}

TEST(EntregaInstancia, TextoInvalidoViraSubstituto) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Caso {
        std::string entrada, saida;
    } casos[] = {
        {"válido ✓ 😀", "válido ✓ 😀"},
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        {"\xC3", fffd}, // cut short at the end
        {"\xE2\x9C"
         "x",
         fffd + "x"},                                    // cut short: one replacement for the prefix
        {"\xC0\xAF", fffd + fffd},                       // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd},            // a surrogate encoded in UTF-8
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // above U+10FFFF
    };
    for (const auto& caso : casos)
        EXPECT_EQ(sistema::utf8_com_substituicao(caso.entrada), caso.saida);

    EXPECT_EQ(sistema::utf16_para_utf8_substituindo(u"Área 😀"), "Área 😀");
    EXPECT_EQ(sistema::utf16_para_utf8_substituindo(std::u16string(u"a") + char16_t(0xD800) + u"b"),
              "a" + fffd + "b");
    EXPECT_EQ(sistema::utf16_para_utf8_substituindo(std::u16string(1, char16_t(0xDC00))), fffd);
}
