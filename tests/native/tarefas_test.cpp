// The run time under load and faults: work never waits behind long work, and work that throws ends alone.
// The waits below are safety limits only: a fault shows as a limit reached, never as a slow answer.
#include "apoio_portal.hpp"
#include "arcanemp/instalador.hpp"
#include "atualizacao/atualizacao.hpp"
#include "comandos.hpp"
#include "falsos_plataforma.hpp"
#include "sistema/tarefas.hpp"
#include "variavel_ambiente.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far beyond any answer that comes at once; reached only when something is stuck.
constexpr auto limite = 60s;

// Holds work until it is opened.
class Portao {
public:
    void esperar() {
        std::unique_lock trava(trava_);
        sinal_.wait(trava, [&] { return aberto_; });
    }
    void abrir() {
        {
            std::lock_guard trava(trava_);
            aberto_ = true;
        }
        sinal_.notify_all();
    }

private:
    std::mutex trava_;
    std::condition_variable sinal_;
    bool aberto_ = false;
};

struct Resposta {
    bool sucesso = false;
    std::string json;
};

// A call whose answer arrives in a future.
struct Chamada {
    casca::Chamada chamada;
    std::future<Resposta> resposta;
};

Chamada nova_chamada(const std::string& comando) {
    auto promessa = std::make_shared<std::promise<Resposta>>();
    auto futuro = promessa->get_future();
    return {casca::Chamada{comando, nlohmann::json::object(), std::make_shared<casca::EstadoGerenciado>(),
                           casca::Respondedor([promessa](bool sucesso, casca::TextoPonte json) {
                               promessa->set_value({sucesso, std::string(json)});
                           })},
            std::move(futuro)};
}

// In each test the run time is declared after everything its work uses: it is destroyed first, and its
// destructor waits for every thread, so no work still running can reach a gate or a promise that is gone.

TEST(Pool, TrabalhoNaoEsperaPorFiosOcupados) {
    Portao portao;
    std::promise<void> terceira, presa, livre;
    sistema::Tarefas tarefas(2, 1);
    for (int i = 0; i < 2; ++i)
        tarefas.iniciar([&] { portao.esperar(); }); // both kept threads held
    tarefas.iniciar([&] { terceira.set_value(); });
    EXPECT_EQ(terceira.get_future().wait_for(limite), std::future_status::ready);

    // The blocking pool too: its one kept thread held, a second function still runs.
    tarefas.bloqueante([&] {
        presa.set_value();
        portao.esperar();
    });
    presa.get_future().wait();
    tarefas.bloqueante([&] { livre.set_value(); });
    EXPECT_EQ(livre.get_future().wait_for(limite), std::future_status::ready);
    portao.abrir();
}

TEST(Pool, TrabalhoQueLancaTerminaSozinho) {
    std::promise<void> depois;
    std::promise<std::string> visto;
    sistema::Tarefas tarefas(1, 1);
    tarefas.iniciar([] { throw std::runtime_error("falha"); });
    tarefas.bloqueante([] { throw 7; });
    tarefas.iniciar([&] { depois.set_value(); });
    EXPECT_EQ(depois.get_future().wait_for(limite), std::future_status::ready);

    // Awaited blocking work: its exception reaches the task that waits, not the process's end.
    tarefas.iniciar([&] {
        try {
            tarefas.aguardar_bloqueante([]() -> int { throw std::runtime_error("sem memória"); });
            visto.set_value("nada");
        } catch (const std::runtime_error& e) {
            visto.set_value(e.what());
        }
    });
    auto futuro = visto.get_future();
    ASSERT_EQ(futuro.wait_for(limite), std::future_status::ready);
    EXPECT_EQ(futuro.get(), "sem memória");
}

TEST(Pool, ComandoQueLancaRespondeSuaPalavraDeFalha) {
    sistema::Tarefas tarefas(1, 1);
    auto c = nova_chamada("sessao_arcanemp");
    comandos::iniciar_comando_em_tarefa(
        c.chamada, [](casca::Chamada&) { throw std::bad_alloc(); }, "nada", tarefas);
    ASSERT_EQ(c.resposta.wait_for(limite), std::future_status::ready);
    const auto r = c.resposta.get();
    EXPECT_TRUE(r.sucesso);
    EXPECT_EQ(r.json, "\"nada\"");

    // The same run time goes on answering.
    auto depois = nova_chamada("sessao_arcanemp");
    ASSERT_TRUE(comandos::despachar_comando(depois.chamada, tarefas));
    ASSERT_EQ(depois.resposta.wait_for(limite), std::future_status::ready);
    EXPECT_EQ(depois.resposta.get().json, "\"nada\"");
}

// A file that the test portal waits for before it cuts the stalled bodies, made when the test leaves
// (also when it fails), so that nothing is left waiting on them.
class Liberacao {
public:
    explicit Liberacao(std::string nome) : arquivo_(portal_teste::pasta_roteiro() / std::move(nome)) {
        fs::remove(arquivo_);
    }
    ~Liberacao() { liberar(); }
    void liberar() { std::ofstream(arquivo_) << "ok"; }

private:
    fs::path arquivo_;
};

// Waits until the record reads `fase` with `baixado` bytes; false at the safety limit.
template <class Registro>
bool esperar_registro(Registro& registro, const std::string& fase, std::uint64_t baixado) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
        const auto r = registro.copiar();
        if (r.fase == fase && r.baixado == baixado)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// On a run time of two workers, the update and the ArcaneMP install each hold one for a download that has
// stalled; the page's polls must still be answered while both downloads are stuck.
TEST(Pool, ComandosRespondemEnquantoDoisDownloadsEstaoParados) {
    ASSERT_FALSE(portal_teste::endereco().empty()) << "run under tests/fixtures/portal/com-portal";
    falsos::PastaTemporaria tmp;
    VariavelDeAmbiente local("LOCALAPPDATA", (tmp / "local-busca").string());
    VariavelDeAmbiente perfil("USERPROFILE", (tmp / "perfil").string());

    constexpr std::size_t antes_de_parar = 1000;
    const std::string corpo(200'000, 'p');
    const std::string sinal = "liberar-downloads";
    const nlohmann::json parado = {{"corpo", corpo}, {"pararApos", antes_de_parar}, {"cortarQuando", sinal}};
    const nlohmann::json manifesto = {{"versao", "1.0.0"},
                                      {"arquivo", "ArcaneMP-1.0.0.zip"},
                                      {"tamanho", corpo.size()},
                                      {"sha256", std::string(64, 'a')},
                                      {"url", "/launcher/arcanemp/ArcaneMP-1.0.0.zip"}};
    const nlohmann::json feed = {
        {"version", "9.0.0"}, {"url", portal_teste::endereco_tls() + "/atualizacao.exe"}, {"signature", "x"}};
    portal_teste::rotas({{"/launcher/latest.json", {{"json", feed}}},
                         {"/atualizacao.exe", parado},
                         {"/launcher/arcanemp.json", {{"json", manifesto}}},
                         {"/launcher/arcanemp/ArcaneMP-1.0.0.zip", parado}});

    // Nothing gives up on its own while the test runs: only the release ends the downloads.
    sistema::OpcoesHttp opcoes;
    opcoes.agente = "OrvelRP-Teste";
    opcoes.leitura = 10min;
    auto opcoes_https = opcoes;
    opcoes_https.somente_https = true;
    opcoes_https.autoridades = portal_teste::autoridade();

    // What the tasks use lives longer than the run time, which outlives the release.
    atualizacao::Registro atualizacao_registro;
    auto atualizador = atualizacao::Atualizador::criar(
        {.enderecos = {portal_teste::endereco_tls() + "/launcher/latest.json"}, .versao_atual = "0.4.8"},
        {.http = sistema::criar_cliente_http(opcoes_https), .pasta_temporaria = tmp / "temp"});
    ASSERT_TRUE(atualizador.ok());
    std::promise<void> atualizacao_fim;
    falsos::Ambiente ambiente;
    ambiente.valores["LOCALAPPDATA"] = (tmp / "local").string();
    instalador::Servicos servicos;
    servicos.portal_url = portal_teste::endereco();
    servicos.criar_cliente = [&](sistema::OpcoesHttp) {
        return sistema::criar_cliente_http(opcoes);
    };
    servicos.ambiente = &ambiente;
    servicos.processos = &sistema::processos_do_sistema();
    servicos.arquivos = &sistema::arquivos_do_sistema();
    instalador::Progresso instalacao;
    std::promise<std::string> instalacao_palavra;
    sistema::Tarefas tarefas(2, 1);
    servicos.tarefas = &tarefas;
    Liberacao liberacao(sinal); // also when an assertion ends the test early

    tarefas.iniciar([&] {
        atualizacao::atualizar_launcher(atualizacao_registro, *atualizador);
        atualizacao_fim.set_value();
    });
    tarefas.iniciar(
        [&] { instalacao_palavra.set_value(instalador::instalar_arcanemp(servicos, instalacao)); });

    ASSERT_TRUE(esperar_registro(atualizacao_registro, "baixando", antes_de_parar));
    ASSERT_TRUE(esperar_registro(instalacao, "baixando", antes_de_parar));

    auto sessao = nova_chamada("sessao_arcanemp");
    auto procurar = nova_chamada("procurar_arcanemp");
    ASSERT_TRUE(comandos::despachar_comando(sessao.chamada, tarefas));
    ASSERT_TRUE(comandos::despachar_comando(procurar.chamada, tarefas));
    ASSERT_EQ(sessao.resposta.wait_for(limite), std::future_status::ready);
    ASSERT_EQ(procurar.resposta.wait_for(limite), std::future_status::ready);
    EXPECT_EQ(sessao.resposta.get().json, "\"nada\"");
    EXPECT_EQ(procurar.resposta.get().json, "\"nao_achou\"");

    // Answered while both downloads were still stuck where they stalled.
    EXPECT_EQ(atualizacao_registro.copiar().fase, "baixando");
    EXPECT_EQ(atualizacao_registro.copiar().baixado, antes_de_parar);
    EXPECT_EQ(instalacao.copiar().fase, "baixando");
    EXPECT_EQ(instalacao.copiar().baixado, antes_de_parar);

    // Let them go: both fail as a cut download does.
    liberacao.liberar();
    auto palavra = instalacao_palavra.get_future();
    ASSERT_EQ(palavra.wait_for(limite), std::future_status::ready);
    EXPECT_EQ(palavra.get(), "erro_rede");
    ASSERT_EQ(atualizacao_fim.get_future().wait_for(limite), std::future_status::ready);
    EXPECT_EQ(atualizacao_registro.copiar().fase, "");
    EXPECT_EQ(instalacao.copiar().fase, "");
}

} // namespace
