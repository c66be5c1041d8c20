// The process environment on Windows: names without regard to case, empty versus unset, invalid UTF-16.
#include "sistema/ambiente.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(AmbienteWindows, NomesSemCaixaVazioAusenteEInvalido) {
    const auto& ambiente = sistema::ambiente_do_sistema();
    ASSERT_TRUE(SetEnvironmentVariableW(L"Orvel_Teste_Amb", L"C:\\Usuários\\ção"));
    EXPECT_EQ(ambiente.texto("ORVEL_TESTE_AMB"), "C:\\Usuários\\ção");
    EXPECT_EQ(ambiente.texto("orvel_teste_amb"), "C:\\Usuários\\ção");
    EXPECT_EQ(ambiente.caminho("ORVEL_TESTE_AMB"), std::filesystem::path(L"C:\\Usuários\\ção"));

    ASSERT_TRUE(SetEnvironmentVariableW(L"ORVEL_TESTE_VAZIA", L""));
    EXPECT_EQ(ambiente.texto("ORVEL_TESTE_VAZIA"), "");
    EXPECT_EQ(ambiente.caminho("ORVEL_TESTE_VAZIA"), std::filesystem::path());

    SetEnvironmentVariableW(L"ORVEL_TESTE_AUSENTE", nullptr);
    EXPECT_EQ(ambiente.texto("ORVEL_TESTE_AUSENTE"), std::nullopt);
    EXPECT_EQ(ambiente.caminho("ORVEL_TESTE_AUSENTE"), std::nullopt);

    // A lone surrogate: no text, but the operating-system string is kept for paths.
    const wchar_t invalido[] = {L'C', L':', L'\\', 0xD800, L'x', 0};
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORVEL_TESTE_INVALIDA", invalido));
    EXPECT_EQ(ambiente.texto("ORVEL_TESTE_INVALIDA"), std::nullopt);
    EXPECT_EQ(ambiente.caminho("ORVEL_TESTE_INVALIDA"), std::filesystem::path(std::wstring(invalido)));

    // A value longer than the first buffer.
    const std::wstring longo(5000, L'x');
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORVEL_TESTE_LONGA", longo.c_str()));
    EXPECT_EQ(ambiente.texto("ORVEL_TESTE_LONGA"), std::string(5000, 'x'));
}

} // namespace
