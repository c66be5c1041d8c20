#include "sistema/icone.hpp"

#include <gtest/gtest.h>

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
