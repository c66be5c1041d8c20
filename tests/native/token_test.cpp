/*
 * Tests token storage on a fake credential store: the entry's fixed names, write, read, replace
 * and delete, a length limit counted in UTF-16 units, and store failures reported as one fixed
 * message. It also tests moves of segredo::Segredo. The second group runs the token_ler,
 * token_gravar and token_apagar commands through a call whose Respondedor fills a reused Resposta.
 */
#include "falsos_plataforma.hpp"
#include "token/token.hpp"

#include <gtest/gtest.h>

namespace {

// Every refused write or delete, whether the store failed or the token was too long, must report
// exactly this text.
const std::string mensagem = "Não foi possível usar o Gerenciador de Credenciais do Windows.";

// Copies the secret out of token_ler's result so EXPECT_EQ can compare it. This gives nullopt when
// no token is stored, when the stored one is empty, or when the read fails.
std::optional<std::string> ler(const sistema::Cofre& cofre) {
    auto lido = token::token_ler(cofre);
    if (!lido)
        return std::nullopt;
    return std::string(lido->ver());
}

// Builds long inputs by count. With multi-byte parts the byte length differs from the count:
// repetir("é", 1281) is 2562 bytes.
std::string repetir(std::string_view parte, std::size_t vezes) {
    std::string texto;
    for (std::size_t i = 0; i < vezes; ++i)
        texto += parte;
    return texto;
}

// abrir_cofre_token only describes the entry: its target and user names, and a comment no longer
// than 256.
TEST(Token, EntradaDoCofre) {
    auto entrada = token::abrir_cofre_token();
    ASSERT_TRUE(entrada.ok());
    EXPECT_EQ(entrada->alvo, "token.Orvel RP Launcher");
    EXPECT_EQ(entrada->usuario, "token");
    EXPECT_LE(entrada->comentario.size(), 256u);
}

// A second write leaves one entry, so a write replaces the stored token. Every entry the store
// touched, recorded in usadas, must use the token's target name.
TEST(Token, GravarLerSubstituirEApagar) {
    falsos::Cofre cofre;
    EXPECT_EQ(ler(cofre), std::nullopt);
    EXPECT_TRUE(token::token_apagar(cofre).ok()); // nothing stored counts as success

    ASSERT_TRUE(token::token_gravar(cofre, " tökén-ação 🎮 ").ok());
    EXPECT_EQ(ler(cofre), " tökén-ação 🎮 "); // unchanged: no trimming
    ASSERT_TRUE(token::token_gravar(cofre, "segundo").ok());
    EXPECT_EQ(ler(cofre), "segundo");
    EXPECT_EQ(cofre.entradas.size(), 1u);

    ASSERT_TRUE(token::token_apagar(cofre).ok());
    EXPECT_EQ(ler(cofre), std::nullopt);
    for (const auto& usada : cofre.usadas)
        EXPECT_EQ(usada.alvo, "token.Orvel RP Launcher");
}

// An empty token is stored as an empty entry, yet reads back as no token, so to a reader "empty"
// and "absent" are the same.
TEST(Token, VazioEGravadoMasLidoComoNulo) {
    falsos::Cofre cofre;
    ASSERT_TRUE(token::token_gravar(cofre, "").ok());
    ASSERT_EQ(cofre.entradas.count("token.Orvel RP Launcher"), 1u);
    EXPECT_EQ(cofre.entradas["token.Orvel RP Launcher"], "");
    EXPECT_EQ(ler(cofre), std::nullopt);
}

// The limit counts UTF-16 units, not bytes. 1279 'a' plus one 'é' is 1280 units, so it is accepted
// at 1281 bytes. 640 emoji are 640 surrogate pairs, also 1280 units. Each refused text is 1281
// units: 1281 'a', 640 emoji plus 'a', and 1281 'é'.
TEST(Token, LimiteDe1280UnidadesUtf16) {
    falsos::Cofre cofre;
    ASSERT_TRUE(token::token_gravar(cofre, "antigo").ok());

    const std::string no_limite = repetir("a", 1279) + "é"; // 1280 units, 1281 bytes of UTF-8
    ASSERT_TRUE(token::token_gravar(cofre, no_limite).ok());
    EXPECT_EQ(ler(cofre), no_limite);
    const std::string pares = repetir("🎮", 640); // 640 surrogate pairs: 1280 units
    ASSERT_TRUE(token::token_gravar(cofre, pares).ok());
    EXPECT_EQ(ler(cofre), pares);

    for (const std::string& grande : {repetir("a", 1281), repetir("🎮", 640) + "a", repetir("é", 1281)}) {
        auto recusado = token::token_gravar(cofre, grande);
        ASSERT_FALSE(recusado.ok());
        EXPECT_EQ(recusado.erro(), mensagem);
        EXPECT_EQ(ler(cofre), pares); // the previous token stays
    }
}

// Each falhar flag makes the fake store fail one kind of operation. The flag is cleared before
// reading, so the check shows that a failed write or delete left "guardado" in place. A failed
// read is not an error: it reads as no token.
TEST(Token, FalhasDoCofre) {
    falsos::Cofre cofre;
    ASSERT_TRUE(token::token_gravar(cofre, "guardado").ok());

    cofre.falhar_gravacao = true;
    auto gravar = token::token_gravar(cofre, "novo-segredo");
    ASSERT_FALSE(gravar.ok());
    EXPECT_EQ(gravar.erro(), mensagem); // the store's own error text is dropped, and the token never shows
    cofre.falhar_gravacao = false;
    EXPECT_EQ(ler(cofre), "guardado");

    cofre.falhar_apagar = true;
    auto apagar = token::token_apagar(cofre);
    ASSERT_FALSE(apagar.ok());
    EXPECT_EQ(apagar.erro(), mensagem);
    cofre.falhar_apagar = false;
    EXPECT_EQ(ler(cofre), "guardado");

    cofre.falhar_leitura = true; // e.g. a secret of odd length written by another program
    EXPECT_EQ(ler(cofre), std::nullopt);
}

// "\xC3" starts a two-byte sequence, but "(" is not a continuation byte. The write is refused and
// nothing reaches the entries.
TEST(Token, TextoQueNaoEUtf8NaoEGravado) {
    falsos::Cofre cofre;
    EXPECT_FALSE(token::token_gravar(cofre, "\xC3(").ok());
    EXPECT_TRUE(cofre.entradas.empty());
}

// Both move construction and move assignment, here over an existing short secret, carry the text
// across and leave the source empty.
TEST(Segredo, MoverLevaOTextoEEsvaziaAOrigem) {
    segredo::Segredo a(sistema::TextoLimpo("um segredo bem maior que o buffer curto"));
    segredo::Segredo b(std::move(a));
    EXPECT_EQ(b.ver(), "um segredo bem maior que o buffer curto");
    EXPECT_TRUE(a.vazio());
    segredo::Segredo c(sistema::TextoLimpo("curto"));
    c = std::move(b);
    EXPECT_EQ(c.ver(), "um segredo bem maior que o buffer curto");
    EXPECT_TRUE(b.vazio());
}

} // namespace

namespace {

using falsos::Resposta;

// The same Resposta is overwritten by each command. With nothing stored, token_ler answers success
// with JSON null. After a write it answers a JSON string, with the quote escaped and "ção" kept as
// UTF-8. Writes and deletes that succeed answer null.
TEST(ComandosToken, RespostasPelaChamada) {
    falsos::Cofre cofre;
    Resposta resposta;

    auto ler = falsos::chamada("token_ler", nlohmann::json::object(), resposta);
    token::responder_ler(ler, cofre);
    EXPECT_EQ(resposta.sucesso, true);
    EXPECT_EQ(resposta.json, "null");

    auto gravar = falsos::chamada("token_gravar", {{"token", "tok\"ção"}}, resposta);
    token::responder_gravar(gravar, cofre);
    EXPECT_EQ(resposta.sucesso, true);
    EXPECT_EQ(resposta.json, "null");
    EXPECT_EQ(gravar.argumentos["token"], ""); // the call's copy of the token is wiped

    auto ler_de_novo = falsos::chamada("token_ler", nlohmann::json::object(), resposta);
    token::responder_ler(ler_de_novo, cofre);
    EXPECT_EQ(resposta.json, "\"tok\\\"ção\"");

    auto apagar = falsos::chamada("token_apagar", nlohmann::json::object(), resposta);
    token::responder_apagar(apagar, cofre);
    EXPECT_EQ(resposta.sucesso, true);
    EXPECT_EQ(resposta.json, "null");
    EXPECT_TRUE(cofre.entradas.empty());
}

// A missing token, a null, a number, or only another key are all rejected with the invalid-args
// message. An empty usadas shows the store was never reached, and the stored token survives.
TEST(ComandosToken, ArgumentoAusenteOuNaoTextoNaoTocaNoCofre) {
    falsos::Cofre cofre;
    cofre.entradas["token.Orvel RP Launcher"] = "guardado";
    for (const auto& argumentos : {nlohmann::json::object(), nlohmann::json{{"token", nullptr}},
                                   nlohmann::json{{"token", 42}}, nlohmann::json{{"outro", "x"}}}) {
        SCOPED_TRACE(argumentos.dump());
        Resposta resposta;
        auto gravar = falsos::chamada("token_gravar", argumentos, resposta);
        token::responder_gravar(gravar, cofre);
        EXPECT_EQ(resposta.sucesso, false);
        EXPECT_NE(resposta.json.find("invalid args `token` for command `token_gravar`"), std::string::npos);
    }
    EXPECT_TRUE(cofre.usadas.empty());
    EXPECT_EQ(cofre.entradas["token.Orvel RP Launcher"], "guardado");
}

// A failed write or delete rejects with the fixed message as a JSON string, never the token's
// text. A failed read still answers success with null.
TEST(ComandosToken, FalhaDoCofreRejeitaSemMostrarOToken) {
    falsos::Cofre cofre;
    cofre.falhar_gravacao = true;
    cofre.falhar_apagar = true;
    Resposta resposta;
    auto gravar = falsos::chamada("token_gravar", {{"token", "segredo-que-nao-aparece"}}, resposta);
    token::responder_gravar(gravar, cofre);
    EXPECT_EQ(resposta.sucesso, false);
    EXPECT_EQ(resposta.json, nlohmann::json(mensagem).dump());

    auto apagar = falsos::chamada("token_apagar", nlohmann::json::object(), resposta);
    token::responder_apagar(apagar, cofre);
    EXPECT_EQ(resposta.sucesso, false);
    EXPECT_EQ(resposta.json, nlohmann::json(mensagem).dump());

    cofre.falhar_leitura = true;
    auto ler = falsos::chamada("token_ler", nlohmann::json::object(), resposta);
    token::responder_ler(ler, cofre);
    EXPECT_EQ(resposta.sucesso, true); // token_ler never rejects
    EXPECT_EQ(resposta.json, "null");
}

} // namespace
