#include "sistema/icone.hpp"

#include <gtest/gtest.h>

// This test program carries no icon resource 32512: the configuration then has no default icon.
TEST(IconePadrao, SemRecursoNaoHaIcone) {
    EXPECT_FALSE(sistema::carregar_icone_padrao().has_value());
}
