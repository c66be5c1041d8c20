// The process environment on Linux: operating-system bytes for paths, valid UTF-8 only for text.
#include "sistema/ambiente.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(AmbienteLinux, DefinidaVaziaAusenteEInvalida) {
    const auto& ambiente = sistema::ambiente_do_sistema();
    ::setenv("ORVEL_TESTE_AMB", "valor ção", 1);
    ::setenv("ORVEL_TESTE_VAZIA", "", 1);
    ::setenv("ORVEL_TESTE_BYTES", "/tmp/\xff\xfe", 1);
    ::unsetenv("ORVEL_TESTE_AUSENTE");

    EXPECT_EQ(ambiente.texto("ORVEL_TESTE_AMB"), "valor ção");
    EXPECT_EQ(ambiente.caminho("ORVEL_TESTE_AMB"), std::filesystem::path("valor ção"));

    EXPECT_EQ(ambiente.texto("ORVEL_TESTE_VAZIA"), "");
    EXPECT_EQ(ambiente.caminho("ORVEL_TESTE_VAZIA"), std::filesystem::path());

    EXPECT_EQ(ambiente.texto("ORVEL_TESTE_AUSENTE"), std::nullopt);
    EXPECT_EQ(ambiente.caminho("ORVEL_TESTE_AUSENTE"), std::nullopt);

    // Not valid Unicode: no text, but the path keeps the bytes.
    EXPECT_EQ(ambiente.texto("ORVEL_TESTE_BYTES"), std::nullopt);
    EXPECT_EQ(ambiente.caminho("ORVEL_TESTE_BYTES"), std::filesystem::path("/tmp/\xff\xfe"));

    EXPECT_EQ(ambiente.texto(""), std::nullopt);
    EXPECT_EQ(ambiente.texto(std::string_view("ORVEL_TESTE_AMB\0x", 17)), std::nullopt);
}

} // namespace
