// SHA-256 through BCrypt under Wine: known digests, a body streamed from the test portal over WinHTTP and
// hashed piece by piece, and the install's file digest with its 1 MiB reads.
#include "arcanemp/instalador.hpp"
#include "native/apoio_portal.hpp"
#include "sistema/http.hpp"
#include "sistema/sha256.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Hashes the whole text in a single update.
std::string sha256(std::string_view texto) {
    sistema::Sha256 sha;
    sha.atualizar(std::span(reinterpret_cast<const unsigned char*>(texto.data()), texto.size()));
    return sha.finalizar_hex();
}

// Printable bytes (they travel unchanged in the portal's JSON script); digests computed with sha256sum.
std::string padrao(std::size_t tamanho) {
    std::string texto(tamanho, '\0');
    for (std::size_t i = 0; i < tamanho; ++i)
        texto[i] = static_cast<char>(32 + (i * 31 + (i >> 8)) % 95);
    return texto;
}

TEST(Sha256Windows, ResumosConhecidos) {
    // The standard digests of the empty input and of "abc".
    EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // A million "a" in pieces of uneven sizes.
    const std::string a(1'000'000, 'a');
    sistema::Sha256 sha;
    std::mt19937 gerador(5);
    for (std::size_t feito = 0; feito < a.size();) {
        // The piece can be 0 bytes, so empty updates are exercised too; seed 5 makes the pieces
        // the same on every run.
        std::size_t n = std::min<std::size_t>(a.size() - feito, gerador() % 70'000);
        sha.atualizar(std::span(reinterpret_cast<const unsigned char*>(a.data() + feito), n));
        feito += n;
    }
    EXPECT_EQ(sha.finalizar_hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Windows, CorpoDoPortalPedacoAPedaco) {
    // (3 << 20) + 7 = 3,145,735 bytes served as the body.
    portal_teste::rotas({{"/pacote", {{"corpo", padrao((3 << 20) + 7)}}}});
    sistema::OpcoesHttp opcoes;
    opcoes.agente = "OrvelRP-Teste";
    opcoes.leitura = 10s;
    auto cliente = sistema::criar_cliente_http(opcoes);
    ASSERT_TRUE(cliente);
    sistema::Sha256 sha;
    std::size_t recebidos = 0;
    auto r = cliente->obter(
        portal_teste::endereco() + "/pacote", {},
        [](const sistema::RespostaHttp& resposta) { return resposta.status == 200; },
        [&](std::span<const char> pedaco) {
            recebidos += pedaco.size();
            sha.atualizar(std::span(reinterpret_cast<const unsigned char*>(pedaco.data()), pedaco.size()));
            // Returning true asks for the rest of the body.
            return true;
        });
    ASSERT_TRUE(r.ok());
    // The byte count shows no piece was lost or delivered twice.
    EXPECT_EQ(recebidos, (3u << 20) + 7);
    EXPECT_EQ(sha.finalizar_hex(), "b3d0108a33eaa7573ecb8334036e5c6db182b3b9c0138c4c5b0e8cbf7fe2672f");
}

TEST(Sha256Windows, ArquivoDeUmMebibyteEDeUmMebibyteMaisUm) {
    const fs::path pasta =
        fs::temp_directory_path() / ("orvel-sha-" + std::to_string(std::random_device{}()));
    fs::create_directories(pasta);
    // With 1 MiB reads, exactly 1 MiB fills one read, while one byte more needs a second read
    // holding a single byte.
    const std::pair<std::size_t, const char*> casos[] = {
        {1u << 20, "b31a316edac80b6e9eb32212f1766720c8edf6960fb83ee18bc65cf86528b73f"},
        {(1u << 20) + 1, "1da27f0ac65dea7ed5e86547277e6db8e1a48a5c26674226e067e6b5fc07c104"},
    };
    for (const auto& [tamanho, esperado] : casos) {
        SCOPED_TRACE(tamanho);
        // Spaces and non-ASCII characters in the name check that the path reaches the file APIs as
        // wide text.
        const fs::path arquivo = pasta / (L"pacote ção " + std::to_wstring(tamanho));
        std::ofstream(arquivo, std::ios::binary) << padrao(tamanho);
        auto resumo = instalador::calcular_sha256(arquivo);
        ASSERT_TRUE(resumo.ok());
        EXPECT_EQ(*resumo, esperado);
    }
    // A file that does not exist gives an error, not a digest.
    EXPECT_FALSE(instalador::calcular_sha256(pasta / "nao-existe").ok());
    fs::remove_all(pasta);
}

} // namespace
