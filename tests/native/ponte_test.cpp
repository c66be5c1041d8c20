// The command bridge's core: permission check, window operations, the command table, the argument reader
// and the one answer per call.
#include "casca/guardado.hpp"
#include "casca/ponte.hpp"
#include "native/casca_falsa.hpp"

#include <gtest/gtest.h>

namespace {

// Records what a Respondedor delivered; vezes counts the deliveries, so the tests can demand
// exactly one answer per call.
struct Resposta {
    int vezes = 0;
    bool sucesso = false;
    std::string json;
};

// The callback holds resposta by reference, so resposta must outlive the respondedor and its
// destruction, which can also deliver an answer (see the abandonment test below).
casca::Respondedor respondedor_para(Resposta& resposta) {
    return casca::Respondedor([&resposta](bool sucesso, casca::TextoPonte json) {
        ++resposta.vezes;
        resposta.sucesso = sucesso;
        resposta.json = std::string(json);
    });
}

// Four application commands are declared, and two capabilities grant them per window: "p" gives
// main eco, falha, fora_da_tabela and three window operations, and "o" gives outra so_outra and
// eco. Each grant spells the command with hyphens for underscores ("allow-so-outra").
casca::Permissoes permissoes_de_teste() {
    casca::Permissoes permissoes({"eco", "so_outra", "falha", "fora_da_tabela"});
    EXPECT_TRUE(permissoes.adicionar_capacidade(R"({"identifier":"p","windows":["main"],"permissions":[
        "allow-eco","allow-falha","allow-fora-da-tabela","core:window:allow-close","core:window:allow-minimize",
        "core:window:allow-start-dragging"]})"));
    EXPECT_TRUE(permissoes.adicionar_capacidade(
        R"({"identifier":"o","windows":["outra"],"permissions":["allow-so-outra","allow-eco"]})"));
    return permissoes;
}

// Returns true when it handles the name. When argumento_texto yields nothing, eco answers nothing
// itself, yet the invalid-args rejections in RecusasDaCasca still arrive exactly once.
bool tabela_de_teste(casca::Chamada& chamada) {
    if (chamada.comando == "eco") {
        if (auto texto = chamada.argumento_texto("texto"))
            chamada.respondedor.resolver(*texto);
        return true;
    }
    if (chamada.comando == "so_outra") {
        chamada.respondedor.resolver(true);
        return true;
    }
    if (chamada.comando == "so_tabela") { // known to the table but no command of the application
        chamada.respondedor.resolver(true);
        return true;
    }
    // A throwing body reaches the caller as the rejection "command falha failed".
    if (chamada.comando == "falha")
        throw std::runtime_error("corpo falhou");
    // False means the name is not in the table, which is answered "not found" even for a granted
    // command such as fora_da_tabela.
    return false;
}

class PonteTeste : public ::testing::Test {
protected:
    casca::Permissoes permissoes = permissoes_de_teste();
    casca::TabelaComandos comandos = tabela_de_teste;
    // permissoes and comandos are declared first, so they are built before ponte is built from
    // them.
    casca::Ponte ponte{permissoes, std::make_shared<casca::EstadoGerenciado>(), comandos};
    teste::JanelaFalsa main{"main"};
    teste::JanelaFalsa outra{"outra"};

    // With local set to false, even a granted command is refused by the ACL, as RecusasDaCasca
    // shows.
    Resposta chamar(teste::JanelaFalsa& janela, std::string_view mensagem, bool local = true) {
        Resposta resposta;
        ponte.receber(janela, local, mensagem, respondedor_para(resposta));
        EXPECT_EQ(resposta.vezes, 1) << mensagem;
        return resposta;
    }
};

} // namespace

TEST_F(PonteTeste, ComandoConcedidoResponde) {
    auto r = chamar(main, R"({"comando":"eco","argumentos":{"texto":"olá"}})");
    EXPECT_TRUE(r.sucesso);
    EXPECT_EQ(r.json, "\"olá\"");
}

TEST_F(PonteTeste, RecusasDaCasca) {
    struct Caso {
        teste::JanelaFalsa* janela;
        bool local;
        const char* mensagem;
        const char* rejeicao;
    };
    // Names are compared exactly ("ECO" and "eco " are not found). A grant on another window gives
    // an ACL refusal, while so_tabela, which is in the table but is no application command, is
    // "not found". The one "true" row is the only success.
    const Caso casos[] = {
        {&main, true, R"({"comando":"so_outra"})", R"("Command so_outra not allowed by ACL")"},
        {&outra, true, R"({"comando":"so_outra"})", "true"},
        {&main, false, R"({"comando":"eco","argumentos":{"texto":"x"}})",
         R"("Command eco not allowed by ACL")"},
        {&main, true, R"({"comando":"plugin:window|toggle_maximize"})",
         R"("Command plugin:window|toggle_maximize not allowed by ACL")"},
        {&outra, true, R"({"comando":"plugin:window|close"})",
         R"("Command plugin:window|close not allowed by ACL")"},
        {&main, true, R"({"comando":"nao_existe"})", R"("Command nao_existe not found")"},
        {&main, true, R"({"comando":"ECO","argumentos":{"texto":"x"}})", R"("Command ECO not found")"},
        {&main, true, R"({"comando":"eco ","argumentos":{"texto":"x"}})", R"("Command eco  not found")"},
        {&main, true, R"({"comando":"fora_da_tabela"})", R"("Command fora_da_tabela not found")"},
        {&main, true, R"({"comando":"so_tabela"})", R"("Command so_tabela not found")"},
        {&main, true, R"({"comando":"eco"})",
         R"("invalid args `texto` for command `eco`: command eco missing required key texto")"},
        {&main, true, R"({"comando":"eco","argumentos":{"texto":null}})",
         R"("invalid args `texto` for command `eco`: invalid type: null, expected a string")"},
        {&main, true, R"({"comando":"eco","argumentos":{"texto":5}})",
         R"("invalid args `texto` for command `eco`: invalid type: number, expected a string")"},
        {&main, true, R"({"comando":"eco","argumentos":"texto"})",
         R"("invalid args `texto` for command `eco`: command eco missing required key texto")"},
        {&main, true, R"({"comando":"falha"})", R"("command falha failed")"},
        {&main, true, R"(não é json)", R"("invalid command message")"},
        {&main, true, R"({"comando":7})", R"("invalid command message")"},
    };
    for (const auto& caso : casos) {
        auto r = chamar(*caso.janela, caso.mensagem, caso.local);
        EXPECT_EQ(r.json, caso.rejeicao) << caso.mensagem;
        EXPECT_EQ(r.sucesso, std::string(caso.rejeicao) == "true") << caso.mensagem;
    }
    // No refused call reached a window operation.
    EXPECT_TRUE(main.registro.empty());
    EXPECT_TRUE(outra.registro.empty());
}

TEST_F(PonteTeste, OperacoesDaJanelaPassamPelaPermissao) {
    auto fechar = chamar(main, R"({"comando":"plugin:window|close"})");
    EXPECT_TRUE(fechar.sucesso);
    EXPECT_EQ(fechar.json, "null");
    auto minimizar = chamar(main, R"({"comando":"plugin:window|minimize","argumentos":{"label":"outra"}})");
    EXPECT_EQ(minimizar.json, "null");
    chamar(main, R"({"comando":"plugin:window|start_dragging"})");
    // Always the calling window, whatever label the arguments name.
    EXPECT_EQ(main.registro, (std::vector<std::string>{"fechar", "minimizar", "iniciar_arraste"}));
    EXPECT_TRUE(outra.registro.empty());

    // Makes the fake window operations fail, and the failure text comes back as a rejected JSON
    // string.
    main.operacoes_falham = true;
    auto falha = chamar(main, R"({"comando":"plugin:window|minimize"})");
    EXPECT_FALSE(falha.sucesso);
    EXPECT_EQ(falha.json, "\"falhou\"");
}

// Only the first answer counts, so the later resolver and rejeitar calls are dropped. A
// respondedor destroyed without answering rejects exactly once.
TEST(Respondedor, UmaRespostaSoEAbandonoRejeita) {
    Resposta resposta;
    {
        auto respondedor = respondedor_para(resposta);
        respondedor.resolver(1);
        respondedor.rejeitar("tarde demais");
        respondedor.resolver(2);
    }
    EXPECT_EQ(resposta.vezes, 1);
    EXPECT_EQ(resposta.json, "1");

    Resposta abandonada;
    { auto respondedor = respondedor_para(abandonada); }
    EXPECT_EQ(abandonada.vezes, 1);
    EXPECT_FALSE(abandonada.sucesso);

    Resposta registro;
    auto respondedor = respondedor_para(registro);
    nlohmann::ordered_json valor;
    valor["z"] = 1;
    valor["a"] = "é";
    respondedor.resolver_registro(valor);
    // ordered_json keeps insertion order, so "z" comes before "a", and "é" is written as is, not
    // escaped.
    EXPECT_EQ(registro.json, R"({"z":1,"a":"é"})");
}

TEST(Envelope, LevaOValorComoJson) {
    // The value JSON is placed verbatim under "valor", next to the ok flag.
    EXPECT_EQ(casca::envelope_resposta(true, "null"), R"({"ok":true,"valor":null})");
    EXPECT_EQ(casca::envelope_resposta(false, R"("Command x not found")"),
              R"({"ok":false,"valor":"Command x not found"})");
}
