// Folder listing, attributes read without following links and the link test on Windows.
#include "apoio_win32.hpp"
#include "sistema/arquivos.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <winioctl.h>

namespace {

namespace fs = std::filesystem;
using sistema::arquivos_do_sistema;

// Makes `juncao` a junction (mount point) to the folder `alvo` through FSCTL_SET_REPARSE_POINT; Wine 8
// cannot, and the test is then skipped.
bool criar_juncao(const fs::path& juncao, const fs::path& alvo) {
    // The junction is written onto an empty folder that is created first. If it already exists,
    // create_directory leaves it as it is.
    fs::create_directory(juncao);
    const std::wstring substituto = L"\\??\\" + fs::absolute(alvo).wstring();
    const std::wstring exibido = fs::absolute(alvo).wstring();
    // Each name is followed by a null. The buffer is an 8-byte header, four 16-bit offset and
    // length fields, then both names; for a 20-character substitute and a 16-character print name
    // that is 8 + 8 + 76 = 92 bytes.
    const std::size_t bytes_nomes = (substituto.size() + 1 + exibido.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> dados(8 + 8 + bytes_nomes);
    auto por16 = [&](std::size_t at, WORD v) {
        std::memcpy(dados.data() + at, &v, 2);
    };
    const DWORD etiqueta = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(dados.data(), &etiqueta, 4);
    // The data length counts everything after the 8-byte header. The two bytes at offset 6 stay
    // zero from the vector's fill.
    por16(4, static_cast<WORD>(8 + bytes_nomes));
    // The substitute name starts right after the fields, at offset 0 of the name area; lengths
    // exclude the nulls.
    por16(8, 0);
    por16(10, static_cast<WORD>(substituto.size() * sizeof(wchar_t)));
    // The print name's offset skips the substitute name and its null.
    por16(12, static_cast<WORD>((substituto.size() + 1) * sizeof(wchar_t)));
    por16(14, static_cast<WORD>(exibido.size() * sizeof(wchar_t)));
    std::memcpy(dados.data() + 16, substituto.c_str(), (substituto.size() + 1) * sizeof(wchar_t));
    std::memcpy(dados.data() + 16 + (substituto.size() + 1) * sizeof(wchar_t), exibido.c_str(),
                (exibido.size() + 1) * sizeof(wchar_t));
    // Backup semantics are needed to open a directory, and opening the reparse point works on the
    // folder itself.
    HANDLE h = CreateFileW(juncao.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, dados.data(),
                                    static_cast<DWORD>(dados.size()), nullptr, 0, &n, nullptr);
    CloseHandle(h);
    // A failure to open the folder or to set the point returns false, and the caller skips the
    // case.
    return ok;
}

TEST(ArquivosWindows, ListaEAtributos) {
    apoio::PastaTemporaria raiz("orvel-arquivos");
    fs::create_directories(*raiz / "Sub Pasta");
    std::ofstream(*raiz / "ArcaneMPLauncher.exe") << "MZ";
    std::ofstream(*raiz / L"ção.txt") << "";

    // An entry's name, when present, is UTF-8 text. Its path must be the root joined with that
    // name.
    auto lista = arquivos_do_sistema().listar(*raiz);
    ASSERT_TRUE(lista) << lista.erro();
    std::vector<std::string> nomes;
    for (const auto& e : *lista) {
        ASSERT_TRUE(e.nome);
        EXPECT_EQ(e.caminho, *raiz / e.caminho.filename());
        nomes.push_back(*e.nome);
    }
    // Sorted because the test does not depend on the listing's order. The expected list holds
    // neither "." nor "..".
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"ArcaneMPLauncher.exe", "Sub Pasta", "ção.txt"}));

    auto arquivo = arquivos_do_sistema().atributos(*raiz / "ArcaneMPLauncher.exe");
    ASSERT_TRUE(arquivo);
    EXPECT_FALSE(arquivo->diretorio());
    EXPECT_FALSE(arquivo->ponto_reparse());
    auto pasta = arquivos_do_sistema().atributos(*raiz / "Sub Pasta");
    ASSERT_TRUE(pasta);
    EXPECT_TRUE(pasta->diretorio());
    EXPECT_FALSE(pasta->link());
    // Neither an ordinary folder nor a file may be read as a link.
    EXPECT_FALSE(arquivos_do_sistema().le_como_link(*raiz / "Sub Pasta"));
    EXPECT_FALSE(arquivos_do_sistema().le_como_link(*raiz / "ArcaneMPLauncher.exe"));

    EXPECT_FALSE(arquivos_do_sistema().atributos(*raiz / "nao-existe"));
    EXPECT_FALSE(arquivos_do_sistema().listar(*raiz / "nao-existe"));
    // Listing a file fails just as listing a missing path does.
    EXPECT_FALSE(arquivos_do_sistema().listar(*raiz / "ArcaneMPLauncher.exe"));
}

TEST(ArquivosWindows, JuncaoEhLinkENaoEhSeguida) {
    apoio::PastaTemporaria raiz("orvel-juncao");
    fs::create_directories(*raiz / "alvo");
    std::ofstream(*raiz / "alvo" / "ArcaneMPLauncher.exe") << "MZ";
    if (!criar_juncao(*raiz / "juncao", *raiz / "alvo"))
        GTEST_SKIP() << "this system cannot make junctions";

    auto a = arquivos_do_sistema().atributos(*raiz / "juncao");
    ASSERT_TRUE(a);
    // The junction is still seen as a directory, but its reparse tag marks it as a link, so it is
    // not followed.
    EXPECT_TRUE(a->diretorio());
    EXPECT_TRUE(a->ponto_reparse());
    EXPECT_EQ(a->etiqueta_reparse, sistema::etiqueta_ponto_montagem);
    EXPECT_TRUE(a->link());
    EXPECT_TRUE(arquivos_do_sistema().le_como_link(*raiz / "juncao"));
}

TEST(ArquivosWindows, LinkSimbolico) {
    apoio::PastaTemporaria raiz("orvel-link");
    std::ofstream(*raiz / "alvo.exe") << "MZ";
    const auto link = *raiz / "ArcaneMPLauncher.exe";
    // Wine 8 answers success without making anything: the link is then missing and the test is skipped.
    if (!CreateSymbolicLinkW(link.c_str(), (*raiz / "alvo.exe").c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system cannot make symbolic links";
    auto a = arquivos_do_sistema().atributos(*raiz / "ArcaneMPLauncher.exe");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->diretorio());
    // A symbolic link to a file is not a directory, and its tag alone makes link() true.
    EXPECT_EQ(a->etiqueta_reparse, sistema::etiqueta_link_simbolico);
    EXPECT_TRUE(a->link());
    EXPECT_TRUE(arquivos_do_sistema().le_como_link(*raiz / "ArcaneMPLauncher.exe"));
}

} // namespace
