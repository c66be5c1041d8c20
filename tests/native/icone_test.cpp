#include "sistema/icone.hpp"
#include "sistema/processos.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using Bytes = std::vector<std::uint8_t>;

TEST(ConverterIcone, TrocaAzulEVermelhoEUsaOAlfaDaCor) {
    // Two pixels, blue-green-red-alpha; alpha present, so the mask is not read.
    EXPECT_EQ(sistema::converter_icone({1, 2, 3, 200, 4, 5, 6, 0}, Bytes{255, 0, 0, 0, 255, 0, 0, 0}),
              (Bytes{3, 2, 1, 200, 6, 5, 4, 0}));
}

TEST(ConverterIcone, SemAlfaAMascaraDecideSobreACorridaMaisCurta) {
    // Three colour pixels without alpha; the mask covers only two: 0 means opaque, anything else clear.
    EXPECT_EQ(sistema::converter_icone({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, Bytes{0, 9, 9, 9, 1, 0, 0, 0}),
              (Bytes{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 0}));
}

// This test program carries desktop/icons/icon.png as both programs do (tests/CMakeLists.txt): the loader
// gives it at its own size, pixel for pixel as ImageMagick reads the file.
TEST(IconePadrao, CarregaOPngDoPrograma) {
    const auto icone = sistema::carregar_icone_padrao();
    ASSERT_TRUE(icone.has_value());
    EXPECT_EQ(icone->largura, 512);
    EXPECT_EQ(icone->altura, 512);

    const auto lido = sistema::processos_do_sistema().executar(
        {.programa = "/usr/bin/convert",
         .argumentos = {std::string(ORVEL_RAIZ) + "/desktop/icons/icon.png", "-depth", "8", "rgba:-"}});
    ASSERT_TRUE(lido && lido->codigo == 0);
    ASSERT_EQ(lido->saida.size(), icone->rgba.size());
    EXPECT_TRUE(std::equal(icone->rgba.begin(), icone->rgba.end(), lido->saida.begin(),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
    EXPECT_EQ(icone->rgba[3], 0); // the rounded corner is transparent
}
