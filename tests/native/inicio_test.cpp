// Launcher start-up: the fit factor, the start-up hook and the single-instance callback against a recording
// shell.
#include "inicio.hpp"
#include "native/casca_falsa.hpp"

#include <gtest/gtest.h>

using teste::AplicacaoFalsa;
using teste::JanelaFalsa;

namespace {

// A monitor's width, height and scale, and the factor expected from them.
struct CasoAjuste {
    double largura, altura, escala, fator;
};

} // namespace

TEST(FatorAjuste, CasosDoMonitor) {
    // The cases fit the base window of 1280 x 760 into the monitor's size divided by its scale and
    // take the smaller ratio, capped at 1; e.g. 1366 x 728 gives min(1366/1280, 728/760) =
    // 728/760, and 1920 x 1032 at 1.5 gives 1280 x 688, so 688/760.
    const CasoAjuste casos[] = {
        {1920, 1040, 1.0, 1.0},
        {1366, 728, 1.0, 728.0 / 760.0},  // ≈ 0.957895
        {1920, 1032, 1.5, 688.0 / 760.0}, // w = 1280, h = 688: ≈ 0.905263
        {3840, 2080, 2.5, 1.0},           // never enlarged
        {0, 1040, 1.0, 1.0},              // a side of 0
        {1920, 0, 1.0, 1.0},
        {-1920, 1080, 1.0, 1.0},
        {1280, 1520, 1.0, 1.0},             // exactly the width
        {1000, 2000, 1.0, 1000.0 / 1280.0}, // width decides
        {1920, 1080, 0.0, 1.0},             // no usable scale
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, enough for the ratios written as
    // fractions above.
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(inicio::fator_ajuste(c.largura, c.altura, c.escala), c.fator)
            << c.largura << " x " << c.altura << " @ " << c.escala;
    // The window widths these factors give: 0.957895 * 1280 ≈ 1226.105 and 0.905263 * 1280 ≈
    // 1158.737.
    EXPECT_NEAR(inicio::fator_ajuste(1366, 728, 1.0) * 1280.0, 1226.105, 0.001);
    EXPECT_NEAR(inicio::fator_ajuste(1920, 1032, 1.5) * 1280.0, 1158.737, 0.001);
}

// The current monitor answers, so the primary one, 3840 wide, is never asked for: the window gets
// 1226.105 x 728 from the 1366 x 728 monitor.
TEST(AoIniciar, AjustaCentralizaEMostraNoMonitorAtual) {
    AplicacaoFalsa aplicacao;
    auto janela = std::make_shared<JanelaFalsa>("main");
    janela->atual = std::optional<casca::Monitor>(casca::Monitor{0, 0, 1366, 728, 1.0});
    janela->primario = std::optional<casca::Monitor>(casca::Monitor{0, 0, 3840, 2160, 1.0});
    aplicacao.janelas["main"] = janela;

    inicio::ao_iniciar(aplicacao);

    EXPECT_EQ(janela->registro,
              (std::vector<std::string>{"monitor_atual", "definir_tamanho", "centralizar", "mostrar"}));
    EXPECT_EQ(aplicacao.bloqueantes, 1) << "the shortcut check, on the blocking pool";
    EXPECT_EQ(aplicacao.tarefas, 1) << "the self-update task";
    ASSERT_TRUE(janela->tamanho);
    EXPECT_NEAR(janela->tamanho->first, 1226.105, 0.001);
    EXPECT_DOUBLE_EQ(janela->tamanho->second, 728.0);
}

TEST(AoIniciar, MonitorAtualFalhaOuAusenteUsaOPrimario) {
    // `falha` sets an error as the current monitor; without it `atual` keeps JanelaFalsa's
    // default, and both runs are expected to fall back to the primary monitor.
    for (bool falha : {true, false}) {
        AplicacaoFalsa aplicacao;
        auto janela = std::make_shared<JanelaFalsa>("main");
        if (falha)
            janela->atual = orvel::erro(std::string("sem monitor"));
        janela->primario = std::optional<casca::Monitor>(casca::Monitor{0, 0, 1920, 1032, 1.5});
        aplicacao.janelas["main"] = janela;

        inicio::ao_iniciar(aplicacao);

        EXPECT_EQ(janela->registro, (std::vector<std::string>{"monitor_atual", "monitor_primario",
                                                              "definir_tamanho", "centralizar", "mostrar"}));
        ASSERT_TRUE(janela->tamanho);
        EXPECT_NEAR(janela->tamanho->first, 1158.737, 0.001);
        // 1032 / 1.5 = 688 logical pixels, the height that limits the factor.
        EXPECT_NEAR(janela->tamanho->second, 688.0, 1e-9);
    }
}

// With neither monitor known the size is left alone, yet the window is still centred and shown.
TEST(AoIniciar, SemMonitorNaoRedimensionaMasCentralizaEMostra) {
    AplicacaoFalsa aplicacao;
    auto janela = std::make_shared<JanelaFalsa>("main");
    janela->primario = orvel::erro(std::string("sem monitor"));
    aplicacao.janelas["main"] = janela;

    inicio::ao_iniciar(aplicacao);

    EXPECT_EQ(janela->registro,
              (std::vector<std::string>{"monitor_atual", "monitor_primario", "centralizar", "mostrar"}));
    EXPECT_FALSE(janela->tamanho);
}

// Every window operation reports failure, yet each step after it still runs.
TEST(AoIniciar, FalhasDasOperacoesNaoInterrompemAsSeguintes) {
    AplicacaoFalsa aplicacao;
    auto janela = std::make_shared<JanelaFalsa>("main");
    janela->atual = std::optional<casca::Monitor>(casca::Monitor{0, 0, 1920, 1040, 1.0});
    janela->operacoes_falham = true;
    aplicacao.janelas["main"] = janela;

    inicio::ao_iniciar(aplicacao);

    EXPECT_EQ(janela->registro,
              (std::vector<std::string>{"monitor_atual", "definir_tamanho", "centralizar", "mostrar"}));
    ASSERT_TRUE(janela->tamanho);
    // The factor is 1 here, and the size is still set, to the base 1280 x 760.
    EXPECT_DOUBLE_EQ(janela->tamanho->first, 1280.0); // f = 1 still sets the size
    EXPECT_DOUBLE_EQ(janela->tamanho->second, 760.0);
}

// Without a window labelled "main" nothing is done to other windows, while the background work
// still starts.
TEST(AoIniciar, SemJanelaPrincipalNadaAcontecePorEla) {
    AplicacaoFalsa aplicacao;
    auto outra = std::make_shared<JanelaFalsa>("outra");
    aplicacao.janelas["outra"] = outra;
    inicio::ao_iniciar(aplicacao);
    EXPECT_TRUE(outra->registro.empty());
    EXPECT_EQ(aplicacao.bloqueantes, 1) << "background work starts all the same";
    EXPECT_EQ(aplicacao.tarefas, 1);
}

TEST(TrazerJanelaPrincipal, DesminimizaMostraEFocaMesmoComFalhas) {
    // The same order of calls is expected whether the operations succeed or fail.
    for (bool falham : {false, true}) {
        AplicacaoFalsa aplicacao;
        auto janela = std::make_shared<JanelaFalsa>("main");
        janela->operacoes_falham = falham;
        aplicacao.janelas["main"] = janela;
        // Arguments and folder stand for those a second launch of the program would pass.
        inicio::trazer_janela_principal(aplicacao, {"/caminho/orvel-rp-launcher", "arcanemp://x"}, "/tmp");
        EXPECT_EQ(janela->registro, (std::vector<std::string>{"desminimizar", "mostrar", "focar"}));
    }
    AplicacaoFalsa vazia;
    // An application with no windows must not fail.
    inicio::trazer_janela_principal(vazia, {}, ""); // no window "main": nothing to do, no fault
}

TEST(ContextoDaCasca, LevaAJanelaAPoliticaEOAtualizador) {
    // Built from the embedded table for the launcher program.
    auto configuracao = configuracao::construir(casca::tabela_embutida(), configuracao::Programa::launcher);
    ASSERT_TRUE(configuracao) << configuracao.erro();
    // Copied before `configuracao` is moved into the context, which leaves the original unusable
    // for the comparison.
    const std::string politica = configuracao->politica;
    const auto contexto = inicio::contexto_da_casca(std::move(*configuracao));
    // One window, "main", expected at 1280 x 760, centred, hidden at start, and without resizing,
    // maximizing or decorations.
    ASSERT_EQ(contexto.janelas.size(), 1u);
    const auto& main = contexto.janelas[0];
    EXPECT_EQ(main.rotulo, "main");
    EXPECT_EQ(main.pagina, "index.html");
    EXPECT_EQ(main.titulo, "Orvel RP");
    EXPECT_EQ(main.largura, 1280.0);
    EXPECT_EQ(main.altura, 760.0);
    EXPECT_TRUE(main.centralizada);
    EXPECT_FALSE(main.redimensionavel);
    EXPECT_FALSE(main.maximizavel);
    EXPECT_FALSE(main.decoracoes);
    EXPECT_FALSE(main.visivel);
    EXPECT_EQ(contexto.politica, politica);
    EXPECT_TRUE(contexto.objeto_global);
    ASSERT_TRUE(contexto.componentes.contains("updater"));
    EXPECT_TRUE(contexto.componentes["updater"].contains("endpoints"));
    // Window dragging is allowed for "main", toggling maximize is not.
    EXPECT_TRUE(contexto.permissoes.permitido("plugin:window|start_dragging", "main", true));
    EXPECT_FALSE(contexto.permissoes.permitido("plugin:window|toggle_maximize", "main", true));
}
