// The text operations of the installer package's plug-in: replacement and semantic-version order.
#include "../../desktop/nsis/plugin/operacoes.hpp"

#include <gtest/gtest.h>

namespace {

int comparar(std::string_view a, std::string_view b) {
    return orvelrp::comparar_versoes<char>(a, b);
}

TEST(OperacoesPacote, Substituir) {
    using orvelrp::substituir;
    EXPECT_EQ(substituir<char>("a/b/c", "/", "\\"), "a\\b\\c");
    EXPECT_EQ(substituir<char>("aaa", "aa", "b"), "ba");
    EXPECT_EQ(substituir<char>("abc", "", "x"), "abc");
    EXPECT_EQ(substituir<char>("", "a", "x"), "");
    EXPECT_EQ(substituir<wchar_t>(L"C:/x y/z", L"/", L"\\"), L"C:\\x y\\z");
}

TEST(OperacoesPacote, OrdemDeVersoesSemanticas) {
    // Each row is lower than the next.
    const char* ordem[] = {"0.4.7",      "0.4.8-alpha",  "0.4.8-alpha.1", "0.4.8-alpha.beta",
                           "0.4.8-beta", "0.4.8-beta.2", "0.4.8-beta.11", "0.4.8-rc.1",
                           "0.4.8",      "0.4.10",       "0.10.0",        "1.0.0",
                           "10.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ordem); ++i) {
        EXPECT_EQ(comparar(ordem[i], ordem[i + 1]), -1) << ordem[i] << " < " << ordem[i + 1];
        EXPECT_EQ(comparar(ordem[i + 1], ordem[i]), 1) << ordem[i + 1] << " > " << ordem[i];
        EXPECT_EQ(comparar(ordem[i], ordem[i]), 0) << ordem[i];
    }
    EXPECT_EQ(comparar("0.4.8+build.5", "0.4.8"), 0);
    EXPECT_EQ(comparar("v0.4.8", "0.4.8"), 0);
    EXPECT_EQ(comparar("00.4.8", "0.4.8"), 0);
    EXPECT_EQ(comparar("99999999999999999999.0.0", "9.0.0"), 1); // no overflow
    // Texts that are not versions come after every version and compare as text among themselves.
    EXPECT_EQ(comparar("", "0.4.8"), 1);
    EXPECT_EQ(comparar("0.4", "0.4.8"), 1);
    EXPECT_EQ(comparar("abc", "abd"), -1);
    EXPECT_EQ(orvelrp::comparar_versoes<wchar_t>(L"0.4.9", L"0.4.8"), 1);
}

} // namespace
