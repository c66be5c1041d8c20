// The launcher's own commands as the command table runs them, with the real platform services of this
// machine (on Linux the registry finds nothing and no Windows tool runs).
#include "comandos.hpp"
#include "falsos_plataforma.hpp"
#include "variavel_ambiente.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>

namespace {

struct Resposta {
    bool sucesso = false;
    std::string json;
};

// Runs the table; the answer may come from a worker thread. Nothing when the table does not know the name.
std::optional<Resposta> chamar(const std::string& comando,
                               nlohmann::json argumentos = nlohmann::json::object()) {
    auto promessa = std::make_shared<std::promise<Resposta>>();
    auto futuro = promessa->get_future();
    casca::Chamada chamada{comando, std::move(argumentos), std::make_shared<casca::EstadoGerenciado>(),
                           casca::Respondedor([promessa](bool sucesso, casca::TextoPonte json) {
                               promessa->set_value({sucesso, std::string(json)});
                           })};
    if (!comandos::despachar_comando(chamada))
        return std::nullopt;
    // A safety net only: the answer normally comes at once.
    if (futuro.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return Resposta{false, "sem resposta"};
    return futuro.get();
}

TEST(ComandosCorpos, NomesExatos) {
    for (const char* nome : {"TOKEN_LER", "token_ler ", "token_le", "conferir-preparo", "sessao_arcanem"})
        EXPECT_FALSE(chamar(nome)) << nome;
}

TEST(ComandosCorpos, ConferirPreparoNaOrdemDasChaves) {
    falsos::PastaTemporaria pasta;
    VariavelDeAmbiente dados("ProgramData", pasta.caminho().string());
    auto resposta = chamar("conferir_preparo");
    ASSERT_TRUE(resposta);
    EXPECT_TRUE(resposta->sucesso);
    EXPECT_EQ(resposta->json, R"({"jogo":false,"steam":false,"epic":false,"arcanemp":false})");
}

TEST(ComandosCorpos, TarefasRespondemPalavras) {
    falsos::PastaTemporaria pasta;
    VariavelDeAmbiente local("LOCALAPPDATA", (pasta / "local").string());
    VariavelDeAmbiente perfil("USERPROFILE", (pasta / "perfil").string());
    auto procurar = chamar("procurar_arcanemp");
    ASSERT_TRUE(procurar);
    EXPECT_TRUE(procurar->sucesso);
    EXPECT_EQ(procurar->json, "\"nao_achou\"");

    auto sessao = chamar("sessao_arcanemp"); // no tasklist.exe here
    ASSERT_TRUE(sessao);
    EXPECT_TRUE(sessao->sucesso);
    EXPECT_EQ(sessao->json, "\"nada\"");
}

TEST(ComandosCorpos, ArgumentosAusentesSaoRejeitadosAntesDoCorpo) {
    for (const char* comando : {"token_gravar", "abrir_link"}) {
        auto resposta = chamar(comando, {{"token", 1}, {"url", nullptr}});
        ASSERT_TRUE(resposta) << comando;
        EXPECT_FALSE(resposta->sucesso);
        EXPECT_NE(resposta->json.find(std::string("for command `") + comando + "`"), std::string::npos);
    }
}

TEST(ComandosCorpos, LinkRecusadoNaoChegaAoAbridor) {
    auto resposta = chamar("abrir_link", {{"url", "https://exemplo.com/"}});
    ASSERT_TRUE(resposta);
    EXPECT_FALSE(resposta->sucesso);
    EXPECT_EQ(resposta->json, "\"Este link não pode ser aberto pelo launcher.\"");
}

} // namespace
