// The real GTK/WebKitGTK shell under Xvfb: a test page served from an asset table under the policy calls
// commands through the global object; the window operations on a real window.
#include "casca/aplicacao.hpp"
#include "casca/gtk/janela_gtk.hpp"
#include "configuracao.hpp"
#include "inicio.hpp"
#include "native/tabela_de_teste.hpp"
#include "native/tela_propria.hpp"
#include "sistema/tarefas.hpp"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace casca {
// Readable in the test's messages.
void PrintTo(CargaPagina carga, std::ostream* saida) {
    *saida << (carga == CargaPagina::iniciada ? "iniciada" : "concluida");
}
} // namespace casca

namespace {

// A display counts only when DISPLAY is set and not empty; every test here skips without one.
bool tem_tela() {
    return std::getenv("DISPLAY") && *std::getenv("DISPLAY");
}

// The inline script sets window.inlineRodou; the module later reads it to see whether the policy
// let that script run.
constexpr const char* pagina_teste = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>teste</title>
<script>window.inlineRodou = true;</script>
<script type="module" src="/js/teste.mjs"></script>
</head><body><header id="topo" data-arrastar-janela>Orvel</header></body></html>)";

// Each call is awaited in turn, and tentar stores either its value or its rejection under a name,
// so one refusal does not stop the rest. The results go to the shell through 'relatar', and
// closing the only window then ends the event loop.
constexpr const char* modulo_teste = R"js(
const casca = window.__CASCA__;
const r = {};
const tentar = async (nome, promessa) => {
  try { r[nome] = { ok: true, valor: await promessa }; } catch (erro) { r[nome] = { ok: false, valor: erro }; }
};
await tentar('eco', casca.invoke('eco', { texto: 'olá' }));
await tentar('semArgumento', casca.invoke('eco'));
await tentar('nulo', casca.invoke('eco', { texto: null }));
await tentar('numero', casca.invoke('eco', { texto: 5 }));
await tentar('outraJanela', casca.invoke('so_outra'));
await tentar('desconhecido', casca.invoke('nao_existe'));
await tentar('maiusculas', casca.invoke('ECO', { texto: 'x' }));
await tentar('tarefa', casca.invoke('tarefa'));
await tentar('maximizar', casca.invoke('plugin:window|toggle_maximize'));
await tentar('minimizar', casca.janelaAtual.minimize());
const portal = await casca.invoke('portal');
await tentar('portal', fetch(portal + '/api/launcher/status').then((resposta) => resposta.status));
await tentar('foraDaPolitica', fetch('http://127.0.0.1:9/').then((resposta) => resposta.status));
r.inline = window.inlineRodou === true;
r.rotulo = casca.janelaAtual.rotulo;
r.congelado = Object.isFrozen(casca) && Object.isFrozen(casca.janelaAtual);
r.substituivel = (() => { try { window.__CASCA__ = null; } catch {} return window.__CASCA__ === null; })();
await casca.invoke('relatar', { texto: JSON.stringify(r) });
await casca.janelaAtual.close();
)js";

// Five commands are known, but the capability for "main" grants only eco, tarefa, portal, relatar,
// minimize and close. so_outra is granted to a window "outra" alone, so from "main" it and
// toggle_maximize are refused by the ACL, while unknown names are not found.
casca::Contexto contexto_de_teste(const TabelaDeTeste& tabela, std::string_view portal) {
    casca::Permissoes permissoes({"eco", "so_outra", "tarefa", "portal", "relatar"});
    EXPECT_TRUE(permissoes.adicionar_capacidade(R"({"identifier":"t","windows":["main"],"permissions":[
        "allow-eco","allow-tarefa","allow-portal","allow-relatar","core:window:allow-minimize",
        "core:window:allow-close"]})"));
    EXPECT_TRUE(permissoes.adicionar_capacidade(
        R"({"identifier":"o","windows":["outra"],"permissions":["allow-so-outra"]})"));
    // The single window is hidden, 400 by 300 and without decorations; the policy admits the given
    // portal.
    return casca::Contexto{
        .nome_produto = "teste",
        .versao = "0.0.1",
        .identificador = "br.com.orvelrp.teste",
        .janelas = {casca::OpcoesJanela{.rotulo = "main",
                                        .pagina = "teste.html",
                                        .titulo = "teste",
                                        .largura = 400,
                                        .altura = 300,
                                        .redimensionavel = false,
                                        .decoracoes = false,
                                        .visivel = false}},
        .politica = configuracao::politica_seguranca("cdn.discordapp.com", "http://ipc.localhost", portal),
        .permissoes = std::move(permissoes),
        .tabela = tabela.tabela()};
}

// Ends the loop with code 99 if the page never reports: a safety net, not a measure.
void rede_de_seguranca(casca::Aplicacao& aplicacao) {
    // Fires once, after 60 seconds; executar then returns 99 instead of 0.
    g_timeout_add_seconds(
        60,
        [](gpointer dados) -> gboolean {
            static_cast<casca::Aplicacao*>(dados)->sair(99);
            return G_SOURCE_REMOVE;
        },
        &aplicacao);
}

// The suite runs on an Xvfb display of its own when it can start one (no other test's window in the way).
class CascaGtk : public ::testing::Test {
protected:
    // One display serves the whole suite; when none starts, DISPLAY is left as inherited and
    // tem_tela decides whether to skip.
    static void SetUpTestSuite() {
        tela_ = std::make_unique<teste::TelaPropria>();
        if (!tela_->nome().empty())
            setenv("DISPLAY", tela_->nome().c_str(), 1);
    }
    static inline std::unique_ptr<teste::TelaPropria> tela_;
};

} // namespace

// The page runs every check itself and sends one JSON report; the assertions after executar read
// that report, plus the load reports the hook kept.
TEST_F(CascaGtk, APaginaChamaComandosPelaPonteSobAPolitica) {
    if (!tem_tela())
        GTEST_SKIP() << "no display";
    // The same address comes back from the 'portal' command, so the page fetches from the portal
    // that the policy admits.
    const char* portal = std::getenv("ORVEL_PORTAL_TESTE");
    ASSERT_TRUE(portal) << "run through tests/fixtures/portal/com-portal";

    TabelaDeTeste tabela({{"/teste.html", pagina_teste}, {"/js/teste.mjs", modulo_teste}});
    std::string relatorio;
    std::vector<std::pair<std::string, casca::CargaPagina>> cargas;

    casca::Construtor construtor;
    construtor
        .comandos([&](casca::Chamada& chamada) {
            // When argumento_texto gives nothing, this branch answers nothing itself; the
            // rejections the page receives for a missing, null or numeric texto are checked below.
            if (chamada.comando == "eco") {
                if (auto texto = chamada.argumento_texto("texto"))
                    chamada.respondedor.resolver(*texto);
            } else if (chamada.comando == "so_outra") {
                chamada.respondedor.resolver(true);
            } else if (chamada.comando == "tarefa") {
                // Answered later from a worker thread; the shell delivers it on the UI thread.
                auto movida = std::make_shared<casca::Chamada>(std::move(chamada));
                sistema::Tarefas::global().iniciar(
                    [movida] { movida->respondedor.resolver("do trabalhador"); });
            } else if (chamada.comando == "portal") {
                chamada.respondedor.resolver(std::getenv("ORVEL_PORTAL_TESTE"));
            } else if (chamada.comando == "relatar") {
                if (auto texto = chamada.argumento_texto("texto")) {
                    relatorio = *texto;
                    chamada.respondedor.resolver(nullptr);
                }
            } else {
                // Returning false for a name the handler does not know gives the page "Command …
                // not found", as for nao_existe and ECO.
                return false;
            }
            return true;
        })
        .ao_carregar_pagina([&](casca::Janela& janela, std::string_view url, casca::CargaPagina carga) {
            EXPECT_EQ(janela.rotulo(), "main");
            // Every load report is kept in order, to check the first page's start and finish.
            cargas.emplace_back(std::string(url), carga);
        })
        .ao_iniciar(rede_de_seguranca);
    // construir takes the builder as an rvalue, so it is moved from and not used again.
    auto aplicacao = std::move(construtor).construir(contexto_de_teste(tabela, portal));
    ASSERT_TRUE(aplicacao) << aplicacao.erro();

    // 0 when the page closed the only window; 99 would mean the safety net ended the loop.
    EXPECT_EQ((*aplicacao)->executar(), 0); // the page closed the only window
    // An empty report means 'relatar' never arrived, and the JSON checks below would mean nothing.
    ASSERT_FALSE(relatorio.empty());
    const auto r = nlohmann::json::parse(relatorio);

    EXPECT_EQ(r["eco"], (nlohmann::json{{"ok", true}, {"valor", "olá"}}));
    EXPECT_EQ(r["semArgumento"]["valor"],
              "invalid args `texto` for command `eco`: command eco missing required key texto");
    EXPECT_EQ(r["nulo"]["valor"],
              "invalid args `texto` for command `eco`: invalid type: null, expected a string");
    EXPECT_EQ(r["numero"]["valor"],
              "invalid args `texto` for command `eco`: invalid type: number, expected a string");
    EXPECT_EQ(r["outraJanela"],
              (nlohmann::json{{"ok", false}, {"valor", "Command so_outra not allowed by ACL"}}));
    EXPECT_EQ(r["desconhecido"], (nlohmann::json{{"ok", false}, {"valor", "Command nao_existe not found"}}));
    // Command names are matched with their case: ECO is not eco.
    EXPECT_EQ(r["maiusculas"]["valor"], "Command ECO not found");
    EXPECT_EQ(r["tarefa"], (nlohmann::json{{"ok", true}, {"valor", "do trabalhador"}}));
    EXPECT_EQ(r["maximizar"]["valor"], "Command plugin:window|toggle_maximize not allowed by ACL");
    EXPECT_EQ(r["minimizar"]["ok"], true);
    EXPECT_EQ(r["portal"], (nlohmann::json{{"ok", true}, {"valor", 200}})) << "CORS from the local origin";
    EXPECT_EQ(r["foraDaPolitica"]["ok"], false) << "connect-src admits only the portal";
    EXPECT_EQ(r["inline"], false) << "the policy blocks inline scripts";
    EXPECT_EQ(r["rotulo"], "main");
    EXPECT_EQ(r["congelado"], true);
    EXPECT_EQ(r["substituivel"], false);

    // The first two reports are the start and the finish of the page at the local scheme's
    // address.
    ASSERT_GE(cargas.size(), 2u);
    EXPECT_EQ(cargas.front(),
              std::make_pair(std::string("orvel://localhost/teste.html"), casca::CargaPagina::iniciada));
    EXPECT_EQ(cargas[1],
              std::make_pair(std::string("orvel://localhost/teste.html"), casca::CargaPagina::concluida));
}

// GLib calls the shell's handlers from C: work, hooks and commands that throw end there, and the page and
// the event loop go on (the command that threw is answered with a rejection).
TEST_F(CascaGtk, ExcecoesNaoAtravessamOLacoDeEventos) {
    // The page reports whether eco was answered or rejected, then closes its window.
    if (!tem_tela())
        GTEST_SKIP() << "no display";
    TabelaDeTeste tabela({{"/teste.html", R"(<!doctype html><meta charset="utf-8"><title>t</title>
<script type="module" src="/js/teste.mjs"></script>)"},
                          {"/js/teste.mjs", R"js(
const casca = window.__CASCA__;
let lancou;
try { await casca.invoke('eco', { texto: 'lança' }); lancou = 'respondido'; } catch (erro) { lancou = erro; }
await casca.invoke('relatar', { texto: JSON.stringify({ lancou }) });
await casca.janelaAtual.close();
)js"}});
    std::string relatorio;
    int cargas = 0;
    casca::Construtor construtor;
    construtor
        .comandos([&](casca::Chamada& chamada) {
            // The page gets the rejection "command eco failed", not the exception's own text.
            if (chamada.comando == "eco")
                throw std::runtime_error("corpo que falha");
            if (chamada.comando != "relatar")
                return false;
            if (auto texto = chamada.argumento_texto("texto")) {
                relatorio = *texto;
                chamada.respondedor.resolver(nullptr);
            }
            return true;
        })
        .ao_carregar_pagina([&](casca::Janela&, std::string_view, casca::CargaPagina) {
            ++cargas;
            // Thrown on every load; at least two loads counted shows the hook was still called
            // after throwing.
            throw std::runtime_error("gancho que falha");
        })
        .ao_iniciar([](casca::Aplicacao& aplicacao) {
            rede_de_seguranca(aplicacao);
            // Posted from another thread, so it runs later from the event loop.
            std::thread([&aplicacao] {
                aplicacao.na_interface([] { throw std::runtime_error("trabalho que falha"); });
            }).join();
        });
    auto aplicacao = std::move(construtor).construir(contexto_de_teste(tabela, "http://127.0.0.1:9"));
    ASSERT_TRUE(aplicacao) << aplicacao.erro();

    int codigo = -1;
    // executar must return normally despite the three throws.
    EXPECT_NO_THROW(codigo = (*aplicacao)->executar());
    EXPECT_EQ(codigo, 0) << "the page closed the only window";
    EXPECT_EQ(relatorio, R"({"lancou":"command eco failed"})");
    EXPECT_GE(cargas, 2);
}

// Builds a hidden 1280 by 760 window, lets inicio::ajustar_janela_principal size and place it, and
// compares the real outer geometry with the fit factor for the window's monitor.
TEST_F(CascaGtk, JanelaPrincipalAjustadaCentralizadaEMostrada) {
    if (!tem_tela())
        GTEST_SKIP() << "no display";
    TabelaDeTeste tabela(
        std::vector<std::pair<std::string, std::string>>{{"/index.html", "<!doctype html><title>i</title>"}});
    struct Medidas {
        bool visivel_antes = true;
        std::optional<casca::Monitor> monitor;
        casca::Tamanho tamanho;
        casca::Posicao posicao;
        bool visivel = false;
        int tentativas = 0;
    } medidas;
    // The timeout callback gets this pair as its data: the application pointer filled in by
    // ao_iniciar and the measures. Both live on this test's stack, which outlives executar's loop.
    std::pair<casca::Aplicacao*, Medidas*> par{nullptr, &medidas};

    casca::Construtor construtor;
    construtor.ao_iniciar([&](casca::Aplicacao& aplicacao) {
        par.first = &aplicacao;
        auto janela = aplicacao.janela("main");
        ASSERT_TRUE(janela);
        // A failed read counts as visible, so it also fails the "created hidden" check.
        medidas.visivel_antes = janela->visivel().valor_ou(true);
        // The outer result is the read's success and the inner one whether a monitor was found;
        // only both together give a monitor.
        if (auto monitor = janela->monitor_atual(); monitor && *monitor)
            medidas.monitor = **monitor;
        inicio::ajustar_janela_principal(aplicacao); // the hook's window part, without its background work
        // Reads the real window once the X server has applied the size (or after a safety limit).
        g_timeout_add(
            50,
            [](gpointer dados) -> gboolean {
                auto& [aplicacao, m] = *static_cast<std::pair<casca::Aplicacao*, Medidas*>*>(dados);
                auto janela = aplicacao->janela("main");
                m->tamanho = janela->tamanho_externo().valor_ou(casca::Tamanho{});
                m->posicao = janela->posicao_externa().valor_ou(casca::Posicao{});
                m->visivel = janela->visivel().valor_ou(false);
                // Without a monitor the factor stays 1.0.
                const double f = m->monitor ? inicio::fator_ajuste(m->monitor->largura, m->monitor->altura,
                                                                   m->monitor->escala)
                                            : 1.0;
                // Ready once the outer width is within one pixel of 1280 times the factor and the
                // window has left x 0; with f 1.0 that is a width between 1279 and 1281.
                const bool pronto =
                    std::abs(double(m->tamanho.largura) - 1280.0 * f) <= 1.0 && m->posicao.x > 0;
                // At most 200 ticks of 50 ms, about ten seconds; after that the last reads stand
                // and the checks below report them.
                if (!pronto && ++m->tentativas < 200)
                    return G_SOURCE_CONTINUE;
                (void)janela->destruir(); // the last window: the loop ends
                return G_SOURCE_REMOVE;
            },
            &par);
    });
    auto contexto = casca::Contexto{.identificador = "br.com.orvelrp.teste",
                                    .janelas = {casca::OpcoesJanela{.rotulo = "main",
                                                                    .titulo = "Orvel RP",
                                                                    .largura = 1280,
                                                                    .altura = 760,
                                                                    .centralizada = true,
                                                                    .redimensionavel = false,
                                                                    .maximizavel = false,
                                                                    .decoracoes = false,
                                                                    .visivel = false}},
                                    .politica = "default-src 'self'",
                                    .permissoes = casca::Permissoes({}),
                                    .tabela = tabela.tabela()};
    auto aplicacao = std::move(construtor).construir(std::move(contexto));
    ASSERT_TRUE(aplicacao) << aplicacao.erro();
    EXPECT_EQ((*aplicacao)->executar(), 0);

    EXPECT_FALSE(medidas.visivel_antes) << "created hidden";
    ASSERT_TRUE(medidas.monitor);
    const auto& m = *medidas.monitor;
    const double f = inicio::fator_ajuste(m.largura, m.altura, m.escala);
    // Expected outer size in the monitor's units, scaled by escala. Example: f 1.0, escala 1 and a
    // 1920 by 1080 monitor at 0,0 give 1280 by 760 at x 320 and y 160.
    const double largura = 1280.0 * f * m.escala, altura = 760.0 * f * m.escala;
    // One logical pixel of tolerance, so escala pixels.
    EXPECT_NEAR(medidas.tamanho.largura, largura, 1.0 * m.escala);
    EXPECT_NEAR(medidas.tamanho.altura, altura, 1.0 * m.escala);
    EXPECT_NEAR(medidas.posicao.x, m.x + (m.largura - largura) / 2, 1.0 * m.escala);
    EXPECT_NEAR(medidas.posicao.y, m.y + (m.altura - altura) / 2, 1.0 * m.escala);
    EXPECT_TRUE(medidas.visivel);
}

namespace {

// Records its name in the shared list when started and can be told to refuse, to check both the
// start order and the stop on failure.
class ComponenteRegistrador : public casca::Componente {
public:
    ComponenteRegistrador(std::string nome, std::vector<std::string>& ordem, bool falha = false)
        : nome_(std::move(nome)), ordem_(ordem), falha_(falha) {}
    std::string_view nome() const override { return nome_; }
    orvel::Vazio iniciar(casca::Aplicacao& aplicacao) override {
        EXPECT_FALSE(aplicacao.janela("main")) << "components start before any window";
        ordem_.push_back(nome_);
        // A failing component returns an error with this text, which the builder is expected to
        // prefix with the component's name.
        return falha_ ? orvel::Vazio(orvel::erro(std::string("recusou a configuração"))) : orvel::Vazio{};
    }

private:
    std::string nome_;
    std::vector<std::string>& ordem_;
    bool falha_;
};

// One window labelled main, no permissions and an empty asset table.
casca::Contexto contexto_minimo() {
    return casca::Contexto{.identificador = "br.com.orvelrp.teste",
                           .janelas = {casca::OpcoesJanela{.rotulo = "main"}},
                           .permissoes = casca::Permissoes({}),
                           .tabela = casca::TabelaAtivos({}, {}, {})};
}

} // namespace

TEST_F(CascaGtk, ComponentesIniciamNaOrdemDeRegistro) {
    if (!tem_tela())
        GTEST_SKIP() << "no display";
    std::vector<std::string> ordem;
    {
        casca::Construtor construtor;
        construtor.componente(std::make_unique<ComponenteRegistrador>("guarda", ordem))
            .componente(std::make_unique<ComponenteRegistrador>("abridor", ordem))
            .componente(std::make_unique<ComponenteRegistrador>("atualizador", ordem));
        auto aplicacao = std::move(construtor).construir(contexto_minimo());
        ASSERT_TRUE(aplicacao) << aplicacao.erro();
        EXPECT_EQ(ordem, (std::vector<std::string>{"guarda", "abridor", "atualizador"}));
    }
    ordem.clear();
    casca::Construtor construtor;
    construtor.componente(std::make_unique<ComponenteRegistrador>("guarda", ordem))
        .componente(std::make_unique<ComponenteRegistrador>("abridor", ordem, true))
        .componente(std::make_unique<ComponenteRegistrador>("atualizador", ordem));
    auto aplicacao = std::move(construtor).construir(contexto_minimo());
    // The second component refuses, so the build fails with its name and message, and the third is
    // never started.
    ASSERT_FALSE(aplicacao);
    EXPECT_EQ(aplicacao.erro(), "abridor: recusou a configuração");
    EXPECT_EQ(ordem, (std::vector<std::string>{"guarda", "abridor"}));
}

namespace {

// A loopback port held for the test's life: bound only, it refuses every connection; listening, it takes
// connections and never answers them.
class PortaLocal {
public:
    // Binding to port zero lets the kernel choose a free port, which getsockname then reads back.
    // Any failed step leaves porta_ at 0, and pronta reports that. A listening socket's
    // connections wait in the backlog of 4, since nothing accepts them.
    explicit PortaLocal(bool ouvindo) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        auto* geral = reinterpret_cast<sockaddr*>(&endereco);
        if (socket_ >= 0 && ::bind(socket_, geral, tamanho) == 0 && (!ouvindo || ::listen(socket_, 4) == 0) &&
            ::getsockname(socket_, geral, &tamanho) == 0)
            porta_ = ntohs(endereco.sin_port);
    }
    ~PortaLocal() {
        if (socket_ >= 0)
            ::close(socket_);
    }
    PortaLocal(const PortaLocal&) = delete;
    PortaLocal& operator=(const PortaLocal&) = delete;

    bool pronta() const { return porta_ != 0; }
    std::string endereco() const { return "http://127.0.0.1:" + std::to_string(porta_) + "/"; }

private:
    int socket_;
    int porta_ = 0;
};

using Cargas = std::vector<std::pair<std::string, casca::CargaPagina>>;

// Walks the window's web view through addresses, one after another: the next goes once the view has been
// idle for a few ticks, or, after an address marked to be replaced, as soon as the hook saw its load start.
struct Roteiro {
    struct Passo {
        std::string endereco;
        bool substituir = false;
    };
    std::vector<Passo> passos;
    const Cargas* cargas = nullptr;
    casca::Aplicacao* aplicacao = nullptr;
    // Index of the next step to load; it equals passos.size() once all are loaded.
    std::size_t proximo = 0;
    std::size_t vistas = 0; // hook reports when the current step began (the first page is step zero)
    // Ticks in a row in which the view was not loading; reset when a step is loaded.
    int ociosos = 0;

    // Runs every 100 ms from the main loop; returning G_SOURCE_REMOVE stops the ticks.
    static gboolean tique(gpointer dados) {
        auto& r = *static_cast<Roteiro*>(dados);
        auto janela = r.aplicacao->janela("main");
        // The WebKit view is reached through the GTK window; with no window, or another kind, the
        // ticks stop.
        auto* gtk = dynamic_cast<casca::gtk::JanelaGtk*>(janela.get());
        if (!gtk)
            return G_SOURCE_REMOVE;
        // Every load reports its start at least: the step's own load has begun once the hook has said more.
        const bool visto = r.cargas->size() > r.vistas;
        r.ociosos = webkit_web_view_is_loading(gtk->vista()) ? 0 : r.ociosos + 1;
        // After a step marked substituir, the next address goes as soon as the latest report is
        // that step's start, so it replaces a load still in flight. Otherwise it goes after a new
        // report and three idle ticks (300 ms). With proximo 0, the first page is awaited in the
        // same idle way.
        const bool pronto =
            r.proximo > 0 && r.passos[r.proximo - 1].substituir
                ? visto && r.cargas->back() ==
                               std::make_pair(r.passos[r.proximo - 1].endereco, casca::CargaPagina::iniciada)
                : visto && r.ociosos >= 3;
        if (!pronto)
            return G_SOURCE_CONTINUE;
        r.ociosos = 0;
        // proximo equals the step count only after the last address was loaded and has settled.
        if (r.proximo == r.passos.size()) {
            (void)janela->destruir(); // the last window: the loop ends
            return G_SOURCE_REMOVE;
        }
        // Counted before loading, so the next tick's visto means a report that came after this
        // step began.
        r.vistas = r.cargas->size();
        webkit_web_view_load_uri(gtk->vista(), r.passos[r.proximo++].endereco.c_str());
        return G_SOURCE_CONTINUE;
    }
};

} // namespace

// A load that fails, at the local scheme, at a closed port or replaced by a newer one, reports only its
// start: not the "finished" that WebKit still sends, nor WebKit's error page in its place. A good page
// afterwards reports both again.
TEST_F(CascaGtk, CargaQueFalhaNaoConcluiPagina) {
    if (!tem_tela())
        GTEST_SKIP() << "no display";
    // fechada is bound only and refuses connections; muda listens and never answers, so its load
    // is still going when the next address replaces it.
    PortaLocal fechada(false), muda(true);
    ASSERT_TRUE(fechada.pronta() && muda.pronta());
    const std::string boa = "orvel://localhost/index.html";
    const std::string fora = "orvel://outra/pagina.html"; // the local scheme answers it with an error

    TabelaDeTeste tabela(std::vector<std::pair<std::string, std::string>>{
        {"/index.html", "<!doctype html><meta charset=\"utf-8\"><title>i</title>"}});
    Cargas cargas;
    // Step order: the foreign host, the refused port, the silent port (to be replaced), then the
    // good page again.
    Roteiro roteiro{.passos = {{fora}, {fechada.endereco()}, {muda.endereco(), true}, {boa}},
                    .cargas = &cargas};
    // Gone with the test, also when the safety net ended the loop before the walk did.
    const std::unique_ptr<GSource, void (*)(GSource*)> tiques(g_timeout_source_new(100), [](GSource* fonte) {
        g_source_destroy(fonte);
        g_source_unref(fonte);
    });

    casca::Construtor construtor;
    construtor
        .ao_carregar_pagina([&](casca::Janela&, std::string_view url, casca::CargaPagina carga) {
            cargas.emplace_back(std::string(url), carga);
        })
        .ao_iniciar([&](casca::Aplicacao& aplicacao) {
            rede_de_seguranca(aplicacao);
            roteiro.aplicacao = &aplicacao;
            // No destroy notify: roteiro belongs to the test, not to the source.
            g_source_set_callback(tiques.get(), Roteiro::tique, &roteiro, nullptr);
            g_source_attach(tiques.get(), nullptr);
        });
    auto contexto = contexto_minimo();
    contexto.tabela = tabela.tabela();
    auto aplicacao = std::move(construtor).construir(std::move(contexto));
    ASSERT_TRUE(aplicacao) << aplicacao.erro();
    EXPECT_EQ((*aplicacao)->executar(), 0);

    using casca::CargaPagina;
    // The window's first page loads fully, each failing address reports only its start, and the
    // good page afterwards reports both.
    const Cargas esperadas{{boa, CargaPagina::iniciada},
                           {boa, CargaPagina::concluida},
                           {fora, CargaPagina::iniciada},
                           {fechada.endereco(), CargaPagina::iniciada},
                           {muda.endereco(), CargaPagina::iniciada},
                           {boa, CargaPagina::iniciada},
                           {boa, CargaPagina::concluida}};
    EXPECT_EQ(cargas, esperadas);
}

namespace {

// The marked header is the top 60 pixels (the stylesheet sets its height); the main element below
// it is not marked.
constexpr const char* pagina_arraste = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>arraste</title><link rel="stylesheet" href="/css/arraste.css"></head>
<body><header data-arrastar-janela>barra</header><main>palco</main></body></html>)";
constexpr const char* estilo_arraste = "html,body{margin:0;height:100%}header{height:60px;background:#333}";

// Positions at each stage, in screen coordinates; etapa counts finished loads so that only the
// first one starts the drags.
struct Arraste {
    casca::Aplicacao* aplicacao = nullptr;
    casca::Posicao inicial, antes, depois, depois_duplo;
    casca::Tamanho tamanho_antes, tamanho_depois;
    int etapa = 0;
};

// Runs xdotool with these arguments and calls `seguir` when it has ended (main loop).
void xdotool(std::vector<std::string> argumentos, GSourceFunc seguir, Arraste* arraste) {
    // The program name becomes argv[0]; the pointers point into argumentos, which lives until this
    // function returns.
    argumentos.insert(argumentos.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : argumentos)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    GPid pid{};
    // DO_NOT_REAP_CHILD leaves the child for g_child_watch_add_full to wait on.
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
                       nullptr)) {
        // Ends the loop with 98, which fails the executar check.
        ADD_FAILURE() << "xdotool did not start";
        arraste->aplicacao->sair(98);
        return;
    }
    struct Seguir {
        GSourceFunc seguir;
        Arraste* arraste;
    };
    // The watch owns the heap Seguir, and its destroy notify frees it once the watch ends. When
    // xdotool exits, the pid is closed and the next step runs on the main loop.
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        [](GPid pid, gint, gpointer dados) {
            g_spawn_close_pid(pid);
            auto* s = static_cast<Seguir*>(dados);
            s->seguir(s->arraste);
        },
        std::make_unique<Seguir>(Seguir{seguir, arraste}).release(),
        [](gpointer dados) { std::unique_ptr<Seguir>(static_cast<Seguir*>(dados)); });
}

// A screen point offset from the window's outer position: p (100, 50) with dx 200 and dy 30 gives
// "300" and "80".
std::vector<std::string> ponto(const casca::Posicao& p, int dx, int dy) {
    return {std::to_string(p.x + dx), std::to_string(p.y + dy)};
}

// Last stage: reads the position and size after the double click, then destroys the only window,
// which ends the loop.
gboolean depois_do_duplo_clique(gpointer dados) {
    auto* a = static_cast<Arraste*>(dados);
    auto janela = a->aplicacao->janela("main");
    a->depois_duplo = janela->posicao_externa().valor_ou(casca::Posicao{});
    a->tamanho_depois = janela->tamanho_externo().valor_ou(casca::Tamanho{});
    (void)janela->destruir();
    return G_SOURCE_REMOVE;
}

gboolean depois_do_arraste(gpointer dados) {
    auto* a = static_cast<Arraste*>(dados);
    a->depois = a->aplicacao->janela("main")->posicao_externa().valor_ou(casca::Posicao{});
    // Double clicks at 240 by 20, inside the 60 pixel bar, with 60 ms between clicks; the 0.6 s
    // sleep comes before the reads in the next stage.
    auto alvo = ponto(a->depois, 240, 20);
    xdotool({"mousemove", alvo[0], alvo[1], "sleep", "0.2", "click", "--repeat", "2", "--delay", "60", "1",
             "sleep", "0.6"},
            depois_do_duplo_clique, a);
    return G_SOURCE_REMOVE;
}

// Drags from the bar (marked) after a drag from the page below it (not marked), which must not move it.
gboolean arrastar_pela_barra(gpointer dados) {
    auto* a = static_cast<Arraste*>(dados);
    auto janela = a->aplicacao->janela("main");
    a->antes = janela->posicao_externa().valor_ou(casca::Posicao{});
    a->tamanho_antes = janela->tamanho_externo().valor_ou(casca::Tamanho{});
    // Presses at y 30, inside the bar, and moves by 120 by 90, the distance the window must then
    // have moved.
    auto de = ponto(a->antes, 200, 30), para = ponto(a->antes, 320, 120);
    xdotool({"mousemove", "--sync", de[0], de[1], "mousedown", "1", "sleep", "0.6", "mousemove", "--sync",
             para[0], para[1], "sleep", "0.6", "mouseup", "1", "sleep", "0.3"},
            depois_do_arraste, a);
    return G_SOURCE_REMOVE;
}

// First stage: reads the starting position. Each stage's xdotool run calls the next:
// arrastar_pela_barra, then depois_do_arraste, then depois_do_duplo_clique.
gboolean arrastar(gpointer dados) {
    auto* a = static_cast<Arraste*>(dados);
    a->inicial = a->aplicacao->janela("main")->posicao_externa().valor_ou(casca::Posicao{});
    // Presses at y 200, below the 60 pixel bar, and moves by 80 by 60; the window must stay put.
    auto de = ponto(a->inicial, 150, 200), para = ponto(a->inicial, 230, 260);
    xdotool({"mousemove", "--sync", de[0], de[1], "mousedown", "1", "sleep", "0.6", "mousemove", "--sync",
             para[0], para[1], "sleep", "0.6", "mouseup", "1", "sleep", "0.3"},
            arrastar_pela_barra, a);
    return G_SOURCE_REMOVE;
}

} // namespace

// Drives the real pointer with xdotool through four stages chained on the main loop, starting
// after the page first finishes loading.
TEST_F(CascaGtk, APressaoNaMarcaArrastaAJanelaEODuploCliqueNaoMaximiza) {
    if (!tem_tela())
        GTEST_SKIP() << "no display";
    // The shell's command -v returns zero only when xdotool is on the PATH.
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool missing";
    TabelaDeTeste tabela(std::vector<std::pair<std::string, std::string>>{
        {"/arraste.html", pagina_arraste}, {"/css/arraste.css", estilo_arraste}});
    casca::Permissoes permissoes({});
    ASSERT_TRUE(permissoes.adicionar_capacidade(
        R"({"identifier":"a","windows":["main"],"permissions":["core:window:allow-start-dragging"]})"));
    Arraste arraste;

    casca::Construtor construtor;
    construtor
        .ao_iniciar([&](casca::Aplicacao& aplicacao) {
            arraste.aplicacao = &aplicacao;
            rede_de_seguranca(aplicacao);
        })
        .ao_carregar_pagina([&](casca::Janela&, std::string_view, casca::CargaPagina carga) {
            // etapa++ == 0 holds only on the first finished load, so later loads start no second
            // chain.
            if (carga == casca::CargaPagina::concluida && arraste.etapa++ == 0)
                g_timeout_add(300, arrastar, &arraste); // the page has laid out its bar
        });
    auto aplicacao = std::move(construtor)
                         .construir(casca::Contexto{.identificador = "br.com.orvelrp.teste",
                                                    .janelas = {casca::OpcoesJanela{.rotulo = "main",
                                                                                    .pagina = "arraste.html",
                                                                                    .titulo = "arraste",
                                                                                    .largura = 400,
                                                                                    .altura = 300,
                                                                                    .centralizada = true,
                                                                                    .redimensionavel = false,
                                                                                    .maximizavel = false,
                                                                                    .decoracoes = false}},
                                                    .politica = "default-src 'self'",
                                                    .permissoes = std::move(permissoes),
                                                    .tabela = tabela.tabela()});
    ASSERT_TRUE(aplicacao) << aplicacao.erro();
    EXPECT_EQ((*aplicacao)->executar(), 0);

    EXPECT_EQ(arraste.antes.x, arraste.inicial.x) << "a press outside the mark does not move the window";
    EXPECT_EQ(arraste.antes.y, arraste.inicial.y);
    // Within two pixels of the 120 by 90 the pointer moved.
    EXPECT_NEAR(arraste.depois.x - arraste.antes.x, 120, 2) << "a press on the mark moves the window";
    EXPECT_NEAR(arraste.depois.y - arraste.antes.y, 90, 2);
    EXPECT_EQ(arraste.depois_duplo.x, arraste.depois.x) << "a double click neither moves";
    EXPECT_EQ(arraste.depois_duplo.y, arraste.depois.y);
    EXPECT_EQ(arraste.tamanho_depois.largura, arraste.tamanho_antes.largura) << "nor maximises";
    EXPECT_EQ(arraste.tamanho_depois.altura, arraste.tamanho_antes.altura);
}
