// The registry text reader against values written with RegSetValueExW.
#include "apoio_win32.hpp"
#include "sistema/registro.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <windows.h>

namespace {

using sistema::RaizRegistro;
using sistema::registro_do_sistema;
using sistema::VisaoRegistro;

using apoio::largo;

// Each test writes values under a fresh random subkey of HKEY_CURRENT_USER with the raw API and
// reads them back through the system registry reader; por and ler both rely on chave and subchave,
// which SetUp sets.
class RegistroWindows : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device r;
        // A new random number each time keeps one test's values apart from another's.
        subchave = "Software\\OrvelTeste\\Registro" + std::to_string(r());
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, largo(subchave).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &chave, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(chave);
        // The key is closed first; then the whole Software\OrvelTeste tree goes, so any subkeys
        // left by earlier runs are deleted too.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\OrvelTeste");
    }
    // The size is passed exactly as given, so the caller decides whether the terminating null is
    // part of the stored value.
    void por(const wchar_t* nome, DWORD tipo, const void* dados, std::size_t bytes) {
        ASSERT_EQ(
            RegSetValueExW(chave, nome, 0, tipo, static_cast<const BYTE*>(dados), static_cast<DWORD>(bytes)),
            ERROR_SUCCESS);
    }
    // Always the current-user root and the default view, so each name is looked up in this test's
    // subkey.
    std::optional<std::string> ler(const std::string& nome) {
        return registro_do_sistema().ler_texto(RaizRegistro::usuario_atual, subchave, nome);
    }

    std::string subchave;
    HKEY chave = nullptr;
};

TEST_F(RegistroWindows, CadaTipoDeValor) {
    const wchar_t sz[] = L"C:\\Program Files (x86)\\Steam";
    por(L"SteamPath", REG_SZ, sz, sizeof sz);
    const wchar_t expand[] = L"%USERPROFILE%\\Downloads";
    por(L"{374DE290-123F-4565-9164-39C4925E467B}", REG_EXPAND_SZ, expand, sizeof expand);
    // The literal ends in a null and the array adds another, giving the double null that closes a
    // REG_MULTI_SZ; the reader is expected to join its strings with line feeds.
    const wchar_t multi[] = L"um\0dois\0çã\0";
    por(L"Multi", REG_MULTI_SZ, multi, sizeof multi);
    const DWORD numero = 42;
    por(L"Numero", REG_DWORD, &numero, sizeof numero);
    const unsigned char binario[] = {'a', 0, 'b', 0};
    por(L"Binario", REG_BINARY, binario, sizeof binario);
    // 0xDC00 is a lone low surrogate; the expectation below wants it read as U+FFFD.
    const wchar_t invalido[] = {L'a', 0xDC00, L'b', 0};
    por(L"Invalido", REG_SZ, invalido, sizeof invalido);
    // Five bytes: two whole UTF-16 units and one stray byte, which the reader is expected to drop.
    const unsigned char impar[] = {'o', 0, 'k', 0, 'X'};
    por(L"Impar", REG_SZ, impar, sizeof impar);
    const wchar_t padrao[] = L"\"C:\\ArcaneMP\\ArcaneMPLauncher.exe\" \"%1\"";
    por(nullptr, REG_SZ, padrao, sizeof padrao);
    // Zero bytes, with no terminator at all, must still read as empty text rather than as absent.
    por(L"Vazio", REG_SZ, L"", 0);
    const std::wstring longo(3000, L'z');
    // 3000 characters plus the null make 6002 bytes, and the reader must return all of them.
    por(L"Longo", REG_SZ, longo.c_str(), (longo.size() + 1) * sizeof(wchar_t));

    EXPECT_EQ(ler("SteamPath"), "C:\\Program Files (x86)\\Steam");
    EXPECT_EQ(ler("steampath"), "C:\\Program Files (x86)\\Steam"); // value names ignore case
    EXPECT_EQ(ler("{374DE290-123F-4565-9164-39C4925E467B}"), "%USERPROFILE%\\Downloads");
    EXPECT_EQ(ler("Multi"), "um\ndois\nçã");
    EXPECT_EQ(ler("Numero"), std::nullopt);
    EXPECT_EQ(ler("Binario"), std::nullopt);
    EXPECT_EQ(ler("Invalido"), "a\uFFFDb");
    EXPECT_EQ(ler("Impar"), "ok");
    EXPECT_EQ(ler(""), "\"C:\\ArcaneMP\\ArcaneMPLauncher.exe\" \"%1\""); // the key's default value
    EXPECT_EQ(ler("Vazio"), "");
    EXPECT_EQ(ler("Longo"), std::string(3000, 'z'));
    EXPECT_EQ(ler("NaoExiste"), std::nullopt);
    // A subkey that does not exist reads as absent, just like a missing value.
    EXPECT_EQ(registro_do_sistema().ler_texto(RaizRegistro::usuario_atual, subchave + "\\Nada", "SteamPath"),
              std::nullopt);
    // A name holding a null character reads as absent rather than matching SteamPath.
    EXPECT_EQ(registro_do_sistema().ler_texto(RaizRegistro::usuario_atual, subchave,
                                              std::string("Steam\0Path", 10)),
              std::nullopt);
}

TEST(RegistroWindowsRaizes, MaquinaLocalClassesEVisao32Bits) {
    std::random_device r;
    const std::string nome = "OrvelTeste" + std::to_string(r());
    // A char-by-char widening, which holds because the name is only ASCII letters and digits.
    const std::wstring w(nome.begin(), nome.end());
    const wchar_t valor[] = L"x";

    // A value in the 32-bit view (WOW6432Node) is seen through that view only.
    HKEY chave = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\" + w).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &chave, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(chave, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(valor), sizeof valor);
    RegCloseKey(chave);
    const auto& reg = registro_do_sistema();
    EXPECT_EQ(
        reg.ler_texto(RaizRegistro::maquina_local, "Software\\" + nome, "InstallPath", VisaoRegistro::bits32),
        "x");
    // The same value is also reached with the default view through the explicit WOW6432Node path.
    EXPECT_EQ(reg.ler_texto(RaizRegistro::maquina_local, "SOFTWARE\\WOW6432Node\\" + nome, "InstallPath"),
              "x");
    EXPECT_EQ(
        reg.ler_texto(RaizRegistro::maquina_local, "Software\\" + nome, "InstallPath", VisaoRegistro::bits64),
        std::nullopt);
    // Deleted in the same 32-bit view it was created in; the key has no subkeys.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\" + w).c_str(), KEY_WOW64_32KEY, 0);

    // The classes root shows the machine's classes.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              (L"Software\\Classes\\" + w + L"\\shell\\open\\command").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &chave, nullptr),
              ERROR_SUCCESS);
    // Stored under the default (null) name, which the reader is asked for with an empty name.
    RegSetValueExW(chave, nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(valor), sizeof valor);
    RegCloseKey(chave);
    EXPECT_EQ(reg.ler_texto(RaizRegistro::classes, nome + "\\shell\\open\\command", ""), "x");
    EXPECT_EQ(reg.ler_texto(RaizRegistro::maquina_local,
                            "Software\\Classes\\" + nome + "\\shell\\open\\command", ""),
              "x");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + w).c_str());
}

} // namespace
