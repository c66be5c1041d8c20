#include "inicio.hpp"

#include "arcanemp/atalho.hpp"
#include "arcanemp/instalador.hpp"
#include "atualizacao/atualizacao.hpp"
#include "casca/fio.hpp"
#include "casca/guarda_instancia.hpp"
#include "casca/guardado.hpp"
#include "comandos.hpp"
#include "link/componente.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace inicio {

double fator_ajuste(double largura_area, double altura_area, double escala) {
    const double largura = largura_area / escala;
    const double altura = altura_area / escala;
    if (!(largura > 0) || !(altura > 0))
        return 1.0;
    return std::min({largura / largura_quadro, altura / altura_quadro, 1.0});
}

namespace {

std::optional<casca::Monitor> monitor_da_janela(casca::Janela& janela) {
    if (auto atual = janela.monitor_atual(); atual && *atual)
        return **atual;
    if (auto primario = janela.monitor_primario(); primario && *primario)
        return **primario;
    return std::nullopt;
}

} // namespace

void ajustar_janela_principal(casca::Aplicacao& aplicacao) {
    if (auto janela = aplicacao.janela("main")) {
        if (auto monitor = monitor_da_janela(*janela)) {
            const double f = fator_ajuste(monitor->largura, monitor->altura, monitor->escala);
            (void)janela->definir_tamanho(largura_quadro * f, altura_quadro * f);
        }
        (void)janela->centralizar();
        (void)janela->mostrar();
    }
}

void ao_iniciar(casca::Aplicacao& aplicacao) {
    ajustar_janela_principal(aplicacao);

    // Background work of every launch, started here and never awaited, so the window is shown before
    // either has done anything:
    //   1. the desktop-shortcut check `garantir_atalho`, on the blocking pool:   aplicacao.bloqueante(...);
    //   2. the self-update task `atualizar_launcher`, spawned on the worker pool with the application
    //      handle: aplicacao.iniciar_tarefa(...);
    // Each call is written here by the module that provides it.
    aplicacao.bloqueante([] { atalho::garantir_atalho(); });
    aplicacao.iniciar_tarefa([&aplicacao] { atualizacao::atualizar_launcher(aplicacao); });
}

void trazer_janela_principal(casca::Aplicacao& aplicacao, const std::vector<std::string>&,
                             const std::string&) {
    auto janela = aplicacao.janela("main");
    if (!janela)
        return;
    (void)janela->desminimizar();
    (void)janela->mostrar();
    (void)janela->focar();
}

casca::Contexto contexto_da_casca(configuracao::Configuracao configuracao) {
    std::vector<casca::OpcoesJanela> janelas;
    for (const auto& j : configuracao.janelas)
        janelas.push_back(casca::OpcoesJanela{.rotulo = j.rotulo,
                                              .pagina = j.pagina,
                                              .titulo = j.titulo,
                                              .largura = j.largura,
                                              .altura = j.altura,
                                              .centralizada = j.centralizada,
                                              .redimensionavel = j.redimensionavel,
                                              .maximizavel = j.maximizavel,
                                              .decoracoes = j.decoracoes,
                                              .visivel = j.visivel});
    nlohmann::ordered_json componentes = nlohmann::ordered_json::object();
    componentes["updater"] = std::move(configuracao.atualizador);
    return casca::Contexto{.nome_produto = std::move(configuracao.nome_produto),
                           .versao = std::move(configuracao.versao),
                           .identificador = std::move(configuracao.identificador),
                           .janelas = std::move(janelas),
                           .politica = std::move(configuracao.politica),
                           .objeto_global = configuracao.objeto_global,
                           .componentes = std::move(componentes),
                           .permissoes = std::move(configuracao.permissoes),
                           .icone = std::move(configuracao.icone),
                           .tabela = configuracao.tabela};
}

configuracao::Configuracao construir_configuracao(configuracao::Programa programa) {
    std::optional<configuracao::Configuracao> construida;
    auto fio = casca::executar_em_fio_8mib([&] {
        auto resultado = configuracao::construir(casca::tabela_embutida(), programa);
        if (!resultado)
            casca::erro_fatal("não foi possível construir a configuração: " + resultado.erro());
        construida.emplace(std::move(*resultado));
    });
    if (!fio)
        casca::erro_fatal(fio.erro());
    return std::move(*construida);
}

void iniciar_launcher() {
    casca::Construtor construtor;
    // Components, initialised in this order when the application is built:
    construtor.componente(casca::guarda_instancia(trazer_janela_principal));
    construtor.componente(links::componente_abridor());           // the link opener
    construtor.componente(atualizacao::componente_atualizador()); // the self-updater
    construtor.gerenciar(std::make_shared<casca::Guardado<instalador::Estado>>())
        .gerenciar(std::make_shared<casca::Guardado<comandos::Atualizacao>>())
        .comandos([](casca::Chamada& chamada) { return comandos::despachar_comando(chamada); })
        .ao_iniciar(ao_iniciar);

    auto aplicacao =
        std::move(construtor)
            .construir(contexto_da_casca(construir_configuracao(configuracao::Programa::launcher)));
    if (!aplicacao)
        casca::erro_fatal("não foi possível iniciar o launcher: " + aplicacao.erro());
    const int codigo = (*aplicacao)->executar();
    // Worker threads are cut off wherever they stand: nothing waits for them.
    std::fflush(nullptr);
    std::_Exit(codigo);
}

} // namespace inicio
