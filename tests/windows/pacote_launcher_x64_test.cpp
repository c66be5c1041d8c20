// The launcher's installer package's cases on its 64-bit twin (tests/CMakeLists.txt): the same script made
// for 64-bit Windows around a stand-in launcher, which runs where 32-bit programs cannot start. Also the
// setup's locator with "DisplayIcon" values of other types, in the folders the package cases use.
#include "casos_pacote_launcher.hpp"

namespace {

TEST_P(PacoteLauncher, LocalizadorComValoresDeOutrosTipos) {
    const auto exe = *raiz / "bin" / "orvel-rp-launcher.exe";
    fs::create_directories(exe.parent_path());
    std::ofstream(exe) << "MZ";
    struct Caso {
        DWORD tipo;
        std::wstring valor;
        bool achado;
    };
    const Caso casos[] = {
        {REG_SZ, L"\"" + exe.wstring() + L"\",0", true},
        {REG_EXPAND_SZ, exe.wstring(), true},
        {REG_MULTI_SZ, exe.wstring() + L'\0', true},
        // Lines are joined with line feeds: the whole text names no file.
        {REG_MULTI_SZ, std::wstring(L"x.ico") + L'\0' + exe.wstring() + L'\0', false},
        {REG_MULTI_SZ, exe.wstring() + L'\0' + L"x.ico" + L'\0', false},
    };
    for (const auto& caso : casos) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, chave_desinstalar.c_str(), L"DisplayIcon", caso.tipo,
                                  caso.valor.c_str(),
                                  static_cast<DWORD>((caso.valor.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        EXPECT_EQ(setup::localizar_launcher().has_value(), caso.achado) << caso.tipo;
    }
    const DWORD numero = 7;
    RegSetKeyValueW(HKEY_CURRENT_USER, chave_desinstalar.c_str(), L"DisplayIcon", REG_DWORD, &numero,
                    sizeof(numero));
    EXPECT_EQ(setup::localizar_launcher(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Gemeo, PacoteLauncher,
                         testing::Values(Pacote{
                             "x64", do_build("tests/pacote-teste/Orvel-RP-Launcher_teste_x64-setup.exe"),
                             apoio::pasta_programas() / "launcher_falso.exe"}),
                         nome_do_pacote);

} // namespace
