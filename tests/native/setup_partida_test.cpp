// The setup program's start-up hook and page-load hook against a stand-in application: the capability it
// grants, the window it builds, the hidden window "main" it removes, and the log lines of each failure.
#include "capacidade_instalador.hpp"
#include "configuracao.hpp"
#include "falsos_plataforma.hpp"
#include "setup/partida.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using falsos::ler;

// Drops the "[seconds] " stamps.
std::string sem_horas(const std::string& texto) {
    // Keeps what follows the first "] " on each line and ends each line with "\n", so logs can be
    // compared without their stamps.
    std::string saida;
    std::istringstream linhas(texto);
    for (std::string linha; std::getline(linhas, linha);)
        saida += linha.substr(linha.find("] ") + 2) + "\n";
    return saida;
}

// Records the name of each window operation in call order. Every operation returns an error, the
// monitor queries return no monitor, and the visibility, position and size queries return fixed
// values, or errors when consultas_falham is set.
struct JanelaFalsa : casca::Janela {
    std::string nome;
    std::vector<std::string> operacoes;
    bool consultas_falham = false;

    explicit JanelaFalsa(std::string rotulo) : nome(std::move(rotulo)) {}
    const std::string& rotulo() const override { return nome; }
    orvel::Resultado<std::optional<casca::Monitor>> monitor_atual() override {
        return std::optional<casca::Monitor>{};
    }
    orvel::Resultado<std::optional<casca::Monitor>> monitor_primario() override {
        return std::optional<casca::Monitor>{};
    }
    orvel::Vazio registrar(const char* operacao) {
        operacoes.emplace_back(operacao);
        return orvel::erro(std::string("falhou")); // every operation fails: start-up must not care
    }
    orvel::Vazio definir_tamanho(double, double) override { return registrar("definir_tamanho"); }
    orvel::Vazio centralizar() override { return registrar("centralizar"); }
    orvel::Vazio mostrar() override { return registrar("mostrar"); }
    orvel::Vazio desminimizar() override { return registrar("desminimizar"); }
    orvel::Vazio focar() override { return registrar("focar"); }
    orvel::Vazio minimizar() override { return registrar("minimizar"); }
    orvel::Vazio fechar() override { return registrar("fechar"); }
    orvel::Vazio destruir() override { return registrar("destruir"); }
    orvel::Vazio iniciar_arraste() override { return registrar("iniciar_arraste"); }
    orvel::Resultado<bool> visivel() override {
        // These fixed values reappear in the expected "janela pronta" log line.
        return consultas_falham ? orvel::Resultado<bool>(orvel::erro(std::string("x"))) : true;
    }
    orvel::Resultado<casca::Posicao> posicao_externa() override {
        if (consultas_falham)
            return orvel::erro(std::string("x"));
        return casca::Posicao{-3, 40};
    }
    orvel::Resultado<casca::Tamanho> tamanho_externo() override {
        if (consultas_falham)
            return orvel::erro(std::string("x"));
        return casca::Tamanho{1520, 960};
    }
};

// Permissoes is built from configuracao's command list, so the capability granted by the code
// under test can be checked with permitido. criar_janela records the options it gets and keeps the
// window it builds, so janela() can return it by its label.
struct AplicacaoFalsa : casca::Aplicacao {
    casca::Contexto ctx{.permissoes = casca::Permissoes(configuracao::comandos_da_aplicacao()),
                        .tabela = casca::TabelaAtivos({}, {}, {})};
    casca::EstadoGerenciado gerenciado;
    std::shared_ptr<JanelaFalsa> principal = std::make_shared<JanelaFalsa>("main");
    std::shared_ptr<JanelaFalsa> criada;
    std::vector<casca::OpcoesJanela> pedidas;
    bool recusar_capacidade = false;
    bool recusar_janela = false;
    bool consultas_falham = false; // for the windows it builds

    // "main" always exists. The built window is found by its label, and any other label gives
    // nullptr.
    std::shared_ptr<casca::Janela> janela(std::string_view rotulo) override {
        if (rotulo == "main")
            return principal;
        if (criada && rotulo == criada->nome)
            return criada;
        return nullptr;
    }
    orvel::Resultado<std::shared_ptr<casca::Janela>>
    criar_janela(const casca::OpcoesJanela& opcoes) override {
        pedidas.push_back(opcoes);
        if (recusar_janela)
            return orvel::erro(std::string("sem web view"));
        criada = std::make_shared<JanelaFalsa>(opcoes.rotulo);
        criada->consultas_falham = consultas_falham;
        // The caller gets the window as a casca::Janela, while criada keeps it for the test to
        // inspect.
        return std::shared_ptr<casca::Janela>(criada);
    }
    orvel::Vazio adicionar_capacidade(std::string_view json) override {
        if (recusar_capacidade)
            return orvel::erro(std::string("recusada"));
        // The capability JSON goes to the same Permissoes that the permitido checks below read.
        return ctx.permissoes.adicionar_capacidade(json);
    }
    const casca::Contexto& contexto() const override { return ctx; }
    const casca::EstadoGerenciado& estado() const override { return gerenciado; }
    // Work scheduled on the interface, blocking work and tasks all run at once on the calling
    // thread, so everything the hook starts is done when it returns.
    void na_interface(std::function<void()> trabalho) override { trabalho(); }
    void bloqueante(std::function<void()> funcao) override { funcao(); }
    void iniciar_tarefa(std::function<void()> tarefa) override { tarefa(); }
    void sair(int) override {}
    int executar() override { return 0; }
};

class PartidaSetup : public ::testing::Test {
protected:
    falsos::PastaTemporaria pasta;
    std::optional<std::string> tmpdir_antes;
    AplicacaoFalsa aplicacao;

    // Points TMPDIR at the test's folder so the setup log is written there; TearDown puts back the
    // previous value or removes it.
    void SetUp() override {
        if (const char* v = std::getenv("TMPDIR"))
            tmpdir_antes = v;
        ::setenv("TMPDIR", pasta.caminho().c_str(), 1);
    }
    void TearDown() override {
        if (tmpdir_antes)
            ::setenv("TMPDIR", tmpdir_antes->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // The whole log, with the stamps removed.
    std::string log() { return sem_horas(ler(pasta / "orvel-rp-setup.log")); }
};

TEST_F(PartidaSetup, ConcedeOsQuatroComandosAbreAJanelaERemoveAMain) {
    setup::criar_janela_instalador(aplicacao);

    const auto& p = aplicacao.ctx.permissoes;
    // These seven commands are allowed only for the "instalador" window, and only when the last
    // argument is true; "main" is refused them.
    for (const char* comando :
         {"estado_instalador", "instalar_launcher", "progresso_instalador", "abrir_launcher",
          "plugin:window|minimize", "plugin:window|close", "plugin:window|start_dragging"}) {
        EXPECT_TRUE(p.permitido(comando, "instalador", true)) << comando;
        EXPECT_FALSE(p.permitido(comando, "main", true)) << comando;
        EXPECT_FALSE(p.permitido(comando, "instalador", false)) << comando;
    }
    // Other application and window-plugin commands stay refused even for "instalador".
    for (const char* comando :
         {"token_ler", "abrir_link", "plugin:window|toggle_maximize", "plugin:window|show"})
        EXPECT_FALSE(p.permitido(comando, "instalador", true)) << comando;

    ASSERT_EQ(aplicacao.pedidas.size(), 1u);
    const auto& o = aplicacao.pedidas[0];
    EXPECT_EQ(o.rotulo, "instalador");
    EXPECT_EQ(o.pagina, "instalador.html");
    EXPECT_EQ(o.titulo, "Instalar o Orvel RP");
    EXPECT_EQ(o.largura, 760.0);
    EXPECT_EQ(o.altura, 480.0);
    EXPECT_TRUE(o.centralizada && o.visivel && o.focada);
    EXPECT_FALSE(o.redimensionavel || o.maximizavel || o.decoracoes);
    // The built window is unminimized, shown and focused, in that order. Each step returns an
    // error, yet the sequence continues and none of these errors is logged.
    EXPECT_EQ(aplicacao.criada->operacoes, (std::vector<std::string>{"desminimizar", "mostrar", "focar"}));
    // Destroying the hidden "main" is the only thing done to it.
    EXPECT_EQ(aplicacao.principal->operacoes, std::vector<std::string>{"destruir"});
    // The only log line is built from the position, size and visibility that JanelaFalsa reports.
    EXPECT_EQ(log(), "janela pronta: visível true, posição (-3, 40), tamanho 1520x960\n");
}

TEST_F(PartidaSetup, FalhasSoFicamNoLog) {
    aplicacao.recusar_capacidade = true;
    aplicacao.recusar_janela = true;
    setup::criar_janela_instalador(aplicacao);
    // Each refusal gives one log line, and "main" is still destroyed when no window could be
    // built.
    EXPECT_EQ(
        log(),
        "ERRO na capability do instalador: recusada\nERRO ao criar a janela do instalador: sem web view\n");
    EXPECT_EQ(aplicacao.principal->operacoes, std::vector<std::string>{"destruir"});

    // This second run writes to the same log, so only its end is checked. Failing queries print
    // "ausente" for each value.
    aplicacao.recusar_janela = false;
    aplicacao.recusar_capacidade = false;
    aplicacao.consultas_falham = true;
    setup::criar_janela_instalador(aplicacao);
    EXPECT_TRUE(log().ends_with("janela pronta: visível ausente, posição ausente, tamanho ausente\n"))
        << log();
}

// Only finished loads are logged; a started load writes nothing. Two finished loads of the same
// address give two lines, not one.
TEST_F(PartidaSetup, SoACargaConcluidaERegistrada) {
    JanelaFalsa janela("instalador");
    setup::registrar_pagina_carregada(janela, "orvel://localhost/instalador.html",
                                      casca::CargaPagina::iniciada);
    setup::registrar_pagina_carregada(janela, "orvel://localhost/instalador.html",
                                      casca::CargaPagina::concluida);
    setup::registrar_pagina_carregada(janela, "orvel://localhost/instalador.html",
                                      casca::CargaPagina::concluida);
    EXPECT_EQ(log(), "página carregada: orvel://localhost/instalador.html\n"
                     "página carregada: orvel://localhost/instalador.html\n");
}

TEST(CapacidadeInstalador, DocumentoCompiladoComOsMembrosNaOrdem) {
    // ordered_json keeps members in document order, so the order check below sees the compiled
    // document's own order.
    const auto doc = nlohmann::ordered_json::parse(definicoes::capacidade_instalador);
    std::vector<std::string> membros;
    for (const auto& [chave, valor] : doc.items())
        membros.push_back(chave);
    EXPECT_EQ(membros,
              (std::vector<std::string>{"$schema", "identifier", "description", "windows", "permissions"}));
    EXPECT_EQ(doc["$schema"], "../gen/schemas/desktop-schema.json");
    EXPECT_EQ(doc["windows"], nlohmann::ordered_json::array({"instalador"}));
    // The three window permissions come first, then the four "allow-" entries for the four
    // installer commands granted above.
    EXPECT_EQ(doc["permissions"],
              nlohmann::ordered_json::array({"core:window:allow-minimize", "core:window:allow-close",
                                             "core:window:allow-start-dragging", "allow-estado-instalador",
                                             "allow-instalar-launcher", "allow-progresso-instalador",
                                             "allow-abrir-launcher"}));
}

} // namespace
