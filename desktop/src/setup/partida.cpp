#include "setup/partida.hpp"

#include "capacidade_instalador.hpp"
#include "casca/guardado.hpp"
#include "definicoes.hpp"
#include "inicio.hpp"
#include "setup/comandos.hpp"
#include "setup/estado.hpp"
#include "setup/instalacao.hpp"
#include "setup/log.hpp"

#include <memory>
#include <nlohmann/json.hpp>

namespace setup {

casca::OpcoesJanela opcoes_janela_instalador() {
    return casca::OpcoesJanela{.rotulo = "instalador",
                               .pagina = "instalador.html",
                               .titulo = "Instalar o Orvel RP",
                               .largura = 760.0,
                               .altura = 480.0,
                               .centralizada = true,
                               .redimensionavel = false,
                               .maximizavel = false,
                               .decoracoes = false,
                               .visivel = true,
                               .focada = true};
}

void criar_janela_instalador(casca::Aplicacao& aplicacao) {
    // The capability is fixed at build time: text that does not parse is a broken build.
    if (nlohmann::json::parse(definicoes::capacidade_instalador, nullptr, false).is_discarded())
        falha_fatal("the capability \"instalador\" is not valid JSON");
    if (auto capacidade = aplicacao.adicionar_capacidade(definicoes::capacidade_instalador); !capacidade)
        registrar_log(mensagem_erro_capacidade(capacidade.erro()));

    if (auto janela = aplicacao.criar_janela(opcoes_janela_instalador()); !janela) {
        registrar_log(mensagem_erro_janela(janela.erro()));
    } else {
        auto& j = **janela;
        (void)j.desminimizar();
        (void)j.mostrar();
        (void)j.focar();
        std::optional<bool> visivel;
        std::optional<Posicao> posicao;
        std::optional<Tamanho> tamanho;
        if (auto v = j.visivel())
            visivel = *v;
        if (auto p = j.posicao_externa())
            posicao = Posicao{p->x, p->y};
        if (auto t = j.tamanho_externo())
            tamanho = Tamanho{t->largura, t->altura};
        registrar_log(mensagem_janela_pronta(visivel, posicao, tamanho));
    }

    if (auto principal = aplicacao.janela("main"))
        (void)principal->destruir();
}

void registrar_pagina_carregada(casca::Janela&, std::string_view url, casca::CargaPagina carga) {
    if (carga == casca::CargaPagina::concluida)
        registrar_log(mensagem_pagina_carregada(url));
}

int iniciar_instalador(std::span<const unsigned char> pacote) {
    instalar_gancho_panico();
    registrar_log(mensagem_inicio(definicoes::versao, pacote.size()));

    casca::Construtor construtor;
    construtor.gerenciar(std::make_shared<casca::Guardado<Estado>>())
        .gerenciar(std::make_shared<Contexto>(contexto_do_sistema(pacote)))
        .comandos(despachar_comando_instalador)
        .ao_carregar_pagina(registrar_pagina_carregada)
        .ao_iniciar(criar_janela_instalador);

    auto config = inicio::construir_configuracao(configuracao::Programa::setup);
    auto aplicacao = std::move(construtor).construir(inicio::contexto_da_casca(std::move(config)));
    if (!aplicacao) {
        registrar_log(mensagem_erro_abrir(aplicacao.erro()));
        return 0;
    }
    return (*aplicacao)->executar();
}

} // namespace setup
