// Folder listing, attributes without following links and the link test on Linux.
#include "sistema/arquivos.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace {

namespace fs = std::filesystem;
using sistema::arquivos_do_sistema;

// Each test gets a fresh folder under the system temp folder, named with a random number so that
// concurrent or leftover runs do not collide. It holds a regular file, a subfolder, a link to
// each, a dangling link and a file whose name is not valid UTF-8.
class ArquivosLinux : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device r;
        raiz = fs::temp_directory_path() / ("orvel-arquivos-" + std::to_string(r()));
        fs::create_directories(raiz / "sub");
        std::ofstream(raiz / "ArcaneMPLauncher.exe") << "MZ";
        fs::create_symlink(raiz / "ArcaneMPLauncher.exe", raiz / "link_arquivo");
        fs::create_directory_symlink(raiz / "sub", raiz / "link_pasta");
        // The link points at "nada", which is never created, so it stays dangling for every test.
        fs::create_symlink(raiz / "nada", raiz / "quebrado");
        // The 0xFF byte can never appear in valid UTF-8, so `listar` can give this entry a path
        // but no name text.
        std::ofstream(raiz / "sem\xff-unicode") << "";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(raiz, ec);
    }
    fs::path raiz;
};

// Listing order is not fixed, so names are sorted before comparing. Links, including the dangling
// one, are listed as entries of their own, and no "." or ".." entries appear.
TEST_F(ArquivosLinux, ListaTodasAsEntradasComCaminhoENome) {
    auto lista = arquivos_do_sistema().listar(raiz);
    ASSERT_TRUE(lista) << lista.erro();
    std::vector<std::string> nomes;
    for (const auto& e : *lista) {
        EXPECT_EQ(e.caminho.parent_path(), raiz);
        if (e.nome) {
            EXPECT_EQ(e.caminho.filename().string(), *e.nome);
            nomes.push_back(*e.nome);
        } else {
            EXPECT_EQ(e.caminho.filename().string(), "sem\xff-unicode"); // not valid Unicode: no text
            nomes.push_back("?");
        }
    }
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"?", "ArcaneMPLauncher.exe", "link_arquivo", "link_pasta",
                                               "quebrado", "sub"}));
}

// A missing path, a regular file and an empty path all fail to list. A folder reached through a
// link is listed, and its entries keep the link's path rather than the target's.
TEST_F(ArquivosLinux, PastaQueNaoSeListaEPastaQueEhLink) {
    EXPECT_FALSE(arquivos_do_sistema().listar(raiz / "nao-existe"));
    EXPECT_FALSE(arquivos_do_sistema().listar(raiz / "ArcaneMPLauncher.exe"));
    EXPECT_FALSE(arquivos_do_sistema().listar(""));
    std::ofstream(raiz / "sub" / "dentro") << "";
    auto pelo_link = arquivos_do_sistema().listar(raiz / "link_pasta"); // the folder itself may be a link
    ASSERT_TRUE(pelo_link);
    ASSERT_EQ(pelo_link->size(), 1u);
    EXPECT_EQ((*pelo_link)[0].caminho, raiz / "link_pasta" / "dentro");
}

// Attributes describe the entry itself: each of the three links reports both the reparse flag and
// the link flag. Only the folder link also reports `diretorio`.
TEST_F(ArquivosLinux, AtributosSemSeguirLinks) {
    const auto& a = arquivos_do_sistema();
    auto arquivo = a.atributos(raiz / "ArcaneMPLauncher.exe");
    ASSERT_TRUE(arquivo);
    EXPECT_FALSE(arquivo->diretorio());
    EXPECT_FALSE(arquivo->ponto_reparse());
    EXPECT_FALSE(arquivo->link());

    auto pasta = a.atributos(raiz / "sub");
    ASSERT_TRUE(pasta);
    EXPECT_TRUE(pasta->diretorio());
    EXPECT_FALSE(pasta->link());

    for (const char* nome : {"link_arquivo", "link_pasta", "quebrado"}) {
        auto link = a.atributos(raiz / nome);
        ASSERT_TRUE(link) << nome;
        EXPECT_TRUE(link->ponto_reparse()) << nome;
        EXPECT_TRUE(link->link()) << nome;
        // Only the name-surrogate bit must be set; the other bits of the tag are not checked.
        EXPECT_EQ(link->etiqueta_reparse & sistema::etiqueta_substituto_nome,
                  sistema::etiqueta_substituto_nome);
        EXPECT_TRUE(a.le_como_link(raiz / nome)) << nome;
    }
    EXPECT_TRUE(a.atributos(raiz / "link_pasta")->diretorio());
    EXPECT_FALSE(a.atributos(raiz / "link_arquivo")->diretorio());

    // `le_como_link` is false for a plain folder, a plain file and a path that does not exist.
    EXPECT_FALSE(a.le_como_link(raiz / "sub"));
    EXPECT_FALSE(a.le_como_link(raiz / "ArcaneMPLauncher.exe"));
    EXPECT_FALSE(a.le_como_link(raiz / "nao-existe"));
    EXPECT_FALSE(a.atributos(raiz / "nao-existe"));
}

} // namespace
