// The link opener hands a join link to ShellExecuteW; a recording program registered as the `arcanemp`
// scheme's handler (HKCU\Software\Classes\arcanemp\shell\open\command) writes what it received.
#include "apoio_win32.hpp"
#include "sistema/abridor_links.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Registers a recording handler for the arcanemp scheme before each case and deletes it after. The
// temporary folder that holds the recording is a member, so it is removed with the fixture.
class AbridorWindows : public ::testing::Test {
protected:
    void SetUp() override {
        saida = *pasta / "recebido.txt";
        // The recorder's path, the output file and %1 are each quoted, and the shell puts the link
        // in place of %1, so each reaches the recorder as one argument even when it contains
        // spaces.
        const std::wstring comando = L"\"" + (apoio::pasta_programas() / "grava_argumentos.exe").wstring() +
                                     L"\" \"" + saida.wstring() + L"\" \"%1\"";
        registrar(HKEY_CURRENT_USER, comando);
        // Windows merges the user's classes into the classes root; Wine 8 shows only the machine's there, so
        // under Wine the handler goes to the machine's classes too.
        HKEY visto = nullptr;
        // Looks the command up through the merged classes root. Only when the user's key is not
        // visible there is the machine's copy written and flagged for TearDown to delete.
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"arcanemp\\shell\\open\\command", 0, KEY_READ, &visto) ==
            ERROR_SUCCESS) {
            RegCloseKey(visto);
        } else {
            registrar(HKEY_LOCAL_MACHINE, comando);
            maquina = true;
        }
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\arcanemp");
        if (maquina)
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\arcanemp");
    }

    // A failed ASSERT_EQ here returns only from registrar: the case is marked failed, but SetUp
    // goes on.
    static void registrar(HKEY raiz, const std::wstring& comando) {
        HKEY chave = nullptr;
        ASSERT_EQ(RegCreateKeyExW(raiz, L"Software\\Classes\\arcanemp\\shell\\open\\command", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &chave, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and counts the closing null, as REG_SZ needs; a 10-character
        // command gives 22 bytes.
        RegSetValueExW(chave, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(comando.c_str()),
                       static_cast<DWORD>((comando.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(chave);
        ASSERT_EQ(RegCreateKeyExW(raiz, L"Software\\Classes\\arcanemp", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &chave, nullptr),
                  ERROR_SUCCESS);
        // An empty "URL Protocol" value marks the key as a URL scheme; its size is the single null
        // character.
        RegSetValueExW(chave, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                       sizeof(wchar_t));
        RegCloseKey(chave);
    }

    bool maquina = false;
    apoio::PastaTemporaria pasta{"orvel-abridor"};
    fs::path saida;
};

TEST_F(AbridorWindows, LinkDeEntradaChegaAoProgramaDoEsquema) {
    const std::string link = "arcanemp://127.0.0.1:7777?ticket=Ab_c-9";
    ASSERT_TRUE(sistema::abridor_do_sistema().abrir(link));
    ASSERT_TRUE(apoio::aguardar_arquivo(saida));
    std::ifstream arquivo(saida);
    std::stringstream conteudo;
    conteudo << arquivo.rdbuf();
    // Passes only if the whole link, query included, arrived unchanged and was followed by one
    // newline.
    EXPECT_EQ(conteudo.str(), link + "\n");
}

TEST_F(AbridorWindows, EsquemaSemProgramaFalha) {
    // Neither a scheme with no handler nor an empty string may count as opened.
    EXPECT_FALSE(sistema::abridor_do_sistema().abrir("orvelsemdono://x"));
    EXPECT_FALSE(sistema::abridor_do_sistema().abrir(""));
}

} // namespace
