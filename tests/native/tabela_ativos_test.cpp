/*
 * Checks the generated embedded asset table. A lookup gives back the original file bytes, so a
 * WOFF2 font starts with its "wOF2" signature. An unknown key gives no value. The table holds the
 * expected number of entries and hash sources.
 */
#include "casca/tabela_ativos.hpp"

#include <gtest/gtest.h>

TEST(TabelaAtivos, ObterDevolveOsBytesOriginais) {
    auto tabela = casca::tabela_embutida();
    ASSERT_TRUE(tabela.contem("/fontes/alegreya-sans-latin-400-normal.woff2"));
    auto bytes = tabela.obter("/fontes/alegreya-sans-latin-400-normal.woff2");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->substr(0, 4), "wOF2");
    EXPECT_FALSE(tabela.obter("/fontes/nada.woff2").has_value());
}

// The generator refuses any file outside the table's keys, so 35 entries means every key is present.
TEST(TabelaAtivos, TemAsTrintaECincoEntradasEAsQuinzeFontesDeHash) {
    auto tabela = casca::tabela_embutida();
    EXPECT_EQ(tabela.entradas().size(), 35u);
    // "/index.html" must be handed exactly 15 script hash sources.
    EXPECT_EQ(tabela.fontes_hash("/index.html").size(), 15u);
    for (const char* chave : {"/index.html", "/instalador.html"})
        EXPECT_TRUE(tabela.obter(chave).has_value()) << chave;
}
