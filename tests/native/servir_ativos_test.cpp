/*
 * Tests servir_ativo, which looks up a request path in an asset table. It returns whether
 * something was found, the bytes, a content type, and, for HTML pages only, a content policy. That
 * policy is the given one with the table's script hash sources added to script-src. A small table
 * built from TabelaDeTeste drives the path, fallback and policy cases. A last test recomputes
 * SHA-256/Base64 over the embedded table's modules with OpenSSL and compares the result with the
 * sources the table reports for its pages.
 */
#include "casca/servir_ativos.hpp"
#include "native/tabela_de_teste.hpp"

#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sstream>

namespace {

// A small table: two pages, a module, a style sheet and an image.
TabelaDeTeste tabela_pequena() {
    // The two FontesScript values come back, in this order, right after 'self' in a served page's
    // script-src.
    return TabelaDeTeste({{"/css/launcher.css", "body{}"},
                          {"/img/logo.png", "PNG"},
                          {"/index.html", "<!doctype html>launcher"},
                          {"/instalador.html", "<!doctype html>setup"},
                          {"/js/main.mjs", "export {};"}},
                         FontesScript{{"'sha256-AAA='", "'sha256-BBB='"}});
}

// The same policy is passed to every call; the test expects script-src to be extended and the
// other directives to be returned as they are.
const std::string politica = "default-src 'self'; script-src 'self'; connect-src 'self' https://p.example";

} // namespace

TEST(ServirAtivos, CaminhosEFallbacks) {
    const TabelaDeTeste t = tabela_pequena();
    auto tabela = t.tabela();
    struct Caso {
        const char* caminho;
        const char* corpo;
    };
    // Expected fallbacks: "" and "/" serve index.html. "/instalador" and "/instalador/" serve
    // instalador.html. A missing image and "/css", which matches no entry, both serve index.html
    // instead of failing.
    for (auto [caminho, corpo] :
         std::initializer_list<Caso>{{"", "<!doctype html>launcher"},
                                     {"/", "<!doctype html>launcher"},
                                     {"/index.html", "<!doctype html>launcher"},
                                     {"/instalador", "<!doctype html>setup"},
                                     {"/instalador/", "<!doctype html>setup"},
                                     {"/js/main.mjs", "export {};"},
                                     {"/img/nao-existe.png", "<!doctype html>launcher"},
                                     {"/css", "<!doctype html>launcher"}}) {
        auto r = casca::servir_ativo(tabela, caminho, politica);
        // ASSERT ends the test at the first path not found, since comparing the bytes of a missing
        // result would mean nothing.
        ASSERT_TRUE(r.achado) << caminho;
        EXPECT_EQ(r.bytes, corpo) << caminho;
    }
}

TEST(ServirAtivos, PoliticaSoEmPaginasHtmlComAsFontesDeHash) {
    const TabelaDeTeste t = tabela_pequena();
    auto tabela = t.tabela();
    auto pagina = casca::servir_ativo(tabela, "/", politica);
    EXPECT_EQ(pagina.tipo, "text/html; charset=utf-8");
    EXPECT_EQ(pagina.politica,
              "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; connect-src "
              "'self' https://p.example");
    // A module, a style sheet and an image are served with no policy at all.
    for (const char* caminho : {"/js/main.mjs", "/css/launcher.css", "/img/logo.png"})
        EXPECT_FALSE(casca::servir_ativo(tabela, caminho, politica).politica.has_value()) << caminho;
    EXPECT_EQ(casca::servir_ativo(tabela, "/js/main.mjs", politica).tipo, "text/javascript; charset=utf-8");
    EXPECT_EQ(casca::servir_ativo(tabela, "/css/launcher.css", politica).tipo, "text/css; charset=utf-8");
    EXPECT_EQ(casca::servir_ativo(tabela, "/img/logo.png", politica).tipo, "image/png");
}

// With no entries at all, not even the index, "/" has nothing to fall back to, so achado is false.
TEST(ServirAtivos, SemIndexOPedidoFalha) {
    std::array<casca::EntradaAtivo, 0> nada{};
    casca::TabelaAtivos vazia(nada, {}, {});
    EXPECT_FALSE(casca::servir_ativo(vazia, "/", politica).achado);
}

// The embedded table's hash sources match an independent SHA-256/Base64 over ui/js/*.mjs.
TEST(TabelaEmbutida, FontesDeHashConferemComOsModulos) {
    auto tabela = casca::tabela_embutida();
    std::vector<std::string> esperadas;
    for (const auto& entrada : tabela.entradas()) {
        if (!entrada.chave.ends_with(".mjs"))
            continue;
        // Each .mjs key is read from the ui folder under ORVEL_RAIZ in binary mode, so the hashed
        // bytes are exactly the file's bytes.
        std::ifstream arquivo(std::string(ORVEL_RAIZ) + "/ui" + std::string(entrada.chave), std::ios::binary);
        std::stringstream bytes;
        bytes << arquivo.rdbuf();
        const std::string texto = bytes.str();
        unsigned char digest[32];
        unsigned int n = 0;
        // A SHA-256 digest is 32 bytes. EVP_EncodeBlock turns it into 44 Base64 characters (with
        // one '=' of padding) plus a NUL, which fits in 64. Adding "'sha256-" (8) and the closing
        // quote (1) gives 53, the length checked below.
        EVP_Digest(texto.data(), texto.size(), digest, &n, EVP_sha256(), nullptr);
        unsigned char base64[64] = {};
        EVP_EncodeBlock(base64, digest, 32);
        esperadas.push_back("'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'");
    }
    // Sorting the list here means fontes_hash must return its sources in sorted order for the
    // equality to hold.
    std::sort(esperadas.begin(), esperadas.end());
    // Both pages are expected to carry the same list of module hashes.
    for (const char* pagina : {"/index.html", "/instalador.html"})
        EXPECT_EQ(tabela.fontes_hash(pagina), esperadas);
    for (const auto& f : esperadas)
        EXPECT_EQ(f.size(), 53u);
}
