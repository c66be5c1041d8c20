// The launcher's command table: exact names, the four small bodies and their compact JSON.
#include "arcanemp/instalador.hpp"
#include "casca/guardado.hpp"
#include "comandos.hpp"
#include "definicoes.hpp"
#include "variavel_ambiente.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// "respondida" tells a call that never answered apart from one that answered with a failure, which
// "sucesso" alone cannot show.
struct Resposta {
    bool respondida = false;
    bool sucesso = false;
    std::string json;
};

// Each test gets a fresh managed state holding two guarded records, one for the installer's
// progress and one for the update's progress. The progress commands read from these records.
class ComandosTeste : public ::testing::Test {
protected:
    // The same state goes to every call. A test may replace it before calling, as the
    // unmanaged-record test does, to run commands with nothing registered.
    std::shared_ptr<casca::EstadoGerenciado> estado = std::make_shared<casca::EstadoGerenciado>();
    std::shared_ptr<casca::Guardado<instalador::Estado>> instalacao =
        std::make_shared<casca::Guardado<instalador::Estado>>();
    std::shared_ptr<casca::Guardado<comandos::Atualizacao>> atualizacao =
        std::make_shared<casca::Guardado<comandos::Atualizacao>>();

    // Both records must be registered before any call. Otherwise the progress commands answer with
    // the "state not managed" error instead of their JSON.
    void SetUp() override {
        estado->gerenciar(instalacao);
        estado->gerenciar(atualizacao);
    }

    // Runs the table; nothing when it does not know the name.
    std::optional<Resposta> chamar(const std::string& comando,
                                   nlohmann::json argumentos = nlohmann::json::object()) {
        // The responder keeps its own copy of the shared pointer, so it can write the answer
        // wherever it is invoked.
        auto resposta = std::make_shared<Resposta>();
        casca::Chamada chamada{comando, std::move(argumentos), estado,
                               casca::Respondedor([resposta](bool sucesso, casca::TextoPonte json) {
                                   *resposta = {true, sucesso, std::string(json)};
                               })};
        // The answer is checked right after dispatch without waiting, so each known command in
        // this table must respond before despachar_comando returns. An unknown name must leave the
        // responder unused.
        const bool conhecido = comandos::despachar_comando(chamada);
        if (!conhecido) {
            EXPECT_FALSE(chamada.respondedor.respondido()) << comando;
            return std::nullopt;
        }
        EXPECT_TRUE(resposta->respondida) << comando;
        return *resposta;
    }
};

// Concatenates the piece "vezes" times; zero or a negative count gives an empty string.
std::string repetir(std::string_view parte, int vezes) {
    std::string texto;
    for (int i = 0; i < vezes; ++i)
        texto += parte;
    return texto;
}

} // namespace

// At rest the phase is empty and the counters are zero, in a fixed key order that is compared byte
// for byte.
TEST_F(ComandosTeste, ProgressosEmRepousoTemOJsonExato) {
    EXPECT_EQ(chamar("progresso_arcanemp")->json, R"({"fase":"","baixado":0,"total":0})");
    EXPECT_EQ(chamar("progresso_atualizacao")->json, R"({"fase":"","baixado":0,"total":0,"versao":""})");
}

TEST_F(ComandosTeste, ProgressosCopiamORegistroNaOrdemDasChaves) {
    instalacao->alterar([](instalador::Estado& e) {
        e.fase = "baixando";
        e.baixado = 1048576;
        e.total = 4194304;
    });
    atualizacao->alterar([](comandos::Atualizacao& a) {
        a.fase = "instalando";
        a.baixado = 1;
        a.total = 1;
        a.versao = "0.5.0 \"beta\"";
    });
    EXPECT_EQ(chamar("progresso_arcanemp")->json, R"({"fase":"baixando","baixado":1048576,"total":4194304})");
    EXPECT_EQ(chamar("progresso_atualizacao")->json,
              R"({"fase":"instalando","baixado":1,"total":1,"versao":"0.5.0 \"beta\""})");

    // UINT64_MAX comes out as all twenty digits, which shows the total is written as an unsigned
    // 64-bit integer and not as a floating-point number.
    atualizacao->alterar([](comandos::Atualizacao& a) { a.total = UINT64_MAX; });
    EXPECT_EQ(chamar("progresso_atualizacao")->json,
              R"({"fase":"instalando","baixado":1,"total":18446744073709551615,"versao":"0.5.0 \"beta\""})");
}

TEST_F(ComandosTeste, RegistroNaoGerenciadoERejeitado) {
    // A fresh state without the records makes the command fail. The error names the field `estado`
    // and the command.
    estado = std::make_shared<casca::EstadoGerenciado>();
    auto r = chamar("progresso_arcanemp");
    EXPECT_FALSE(r->sucesso);
    EXPECT_EQ(r->json,
              "\"state not managed for field `estado` on command `progresso_arcanemp`. You must call "
              "`.manage()` before using this command\"");
}

TEST_F(ComandosTeste, PortalUrl) {
    auto r = chamar("portal_url");
    EXPECT_TRUE(r->sucesso);
    // The URL comes back as a JSON string literal, and the setting has no trailing slash.
    EXPECT_EQ(r->json, nlohmann::json(definicoes::portal_url).dump());
    EXPECT_FALSE(std::string_view(definicoes::portal_url).ends_with('/'));
}

// The name is cut to 64 characters, not 64 bytes. Seventy "é" (140 bytes) keep 64 of them, or 128
// bytes. In the mixed case the emoji is the 64th character and is kept whole (4 bytes) while "z"
// is dropped. Spaces are not trimmed, and an unset variable or invalid UTF-8 gives "".
TEST_F(ComandosTeste, NomeDoComputadorCortadoPorCaracteres) {
    const std::string setenta = repetir("A", 70);
    const std::string acentos = repetir("é", 70);      // 2 bytes each
    const std::string misto = repetir("a", 63) + "😀z"; // the 64th character takes 4 bytes
    struct Caso {
        const char* valor;
        std::string esperado;
    } casos[] = {
        {setenta.c_str(), repetir("A", 64)},
        {"ORVEL-PC-123456", "ORVEL-PC-123456"},
        {acentos.c_str(), repetir("é", 64)},
        {misto.c_str(), repetir("a", 63) + "😀"},
        {" espaço ", " espaço "},
        {"", ""},
        {nullptr, ""},
        {"nome\xff", ""}, // not valid Unicode
    };
    for (const auto& caso : casos) {
        // Sets COMPUTERNAME for this iteration only; a null value stands for the variable being
        // unset, as the failure message shows.
        VariavelDeAmbiente nome("COMPUTERNAME", caso.valor);
        auto r = chamar("nome_do_computador");
        EXPECT_TRUE(r->sucesso);
        EXPECT_EQ(r->json, nlohmann::json(caso.esperado).dump()) << (caso.valor ? caso.valor : "(unset)");
    }
}

// Names must match exactly: case, surrounding spaces, a trailing newline, a prefix, a hyphen for
// the underscore and the empty name are all unknown.
TEST_F(ComandosTeste, SoONomeExatoEntraNaTabela) {
    for (const char* nome :
         {"portal_url", "nome_do_computador", "progresso_arcanemp", "progresso_atualizacao"})
        EXPECT_TRUE(chamar(nome)) << nome;
    for (const char* nome : {"PORTAL_URL", "portal_url ", " portal_url", "portal_ur", "portal-url", "",
                             "progresso_arcanem", "progresso_atualizacao\n", "estado_instalador"})
        EXPECT_FALSE(chamar(nome)) << nome;
    // A 12-byte name with an embedded NUL after "portal_url" is rejected, so the lookup compares
    // the full length and does not stop at the NUL.
    EXPECT_FALSE(chamar(std::string("portal_url\0x", 12)));
}
