// A recording stand-in for the desktop shell: windows that log every operation and answer from scripted
// results, and an application handle that holds them.
#pragma once

#include "casca/aplicacao.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace teste {

class JanelaFalsa : public casca::Janela {
public:
    explicit JanelaFalsa(std::string rotulo) : rotulo_(std::move(rotulo)) {}

    // Scripted answers; an empty optional result means "none found", an error string means "the query
    // failed".
    orvel::Resultado<std::optional<casca::Monitor>> atual = std::optional<casca::Monitor>{};
    orvel::Resultado<std::optional<casca::Monitor>> primario = std::optional<casca::Monitor>{};
    bool operacoes_falham = false;
    std::vector<std::string> registro;

    const std::string& rotulo() const override { return rotulo_; }
    orvel::Resultado<std::optional<casca::Monitor>> monitor_atual() override {
        registro.push_back("monitor_atual");
        return atual;
    }
    orvel::Resultado<std::optional<casca::Monitor>> monitor_primario() override {
        registro.push_back("monitor_primario");
        return primario;
    }
    orvel::Vazio definir_tamanho(double largura, double altura) override {
        registro.push_back("definir_tamanho");
        tamanho = {largura, altura};
        return resultado();
    }
    orvel::Vazio centralizar() override { return anotar("centralizar"); }
    orvel::Vazio mostrar() override { return anotar("mostrar"); }
    orvel::Vazio desminimizar() override { return anotar("desminimizar"); }
    orvel::Vazio focar() override { return anotar("focar"); }
    orvel::Vazio minimizar() override { return anotar("minimizar"); }
    orvel::Vazio fechar() override { return anotar("fechar"); }
    orvel::Vazio destruir() override { return anotar("destruir"); }
    orvel::Vazio iniciar_arraste() override { return anotar("iniciar_arraste"); }
    orvel::Resultado<bool> visivel() override { return true; }
    orvel::Resultado<casca::Posicao> posicao_externa() override { return casca::Posicao{}; }
    orvel::Resultado<casca::Tamanho> tamanho_externo() override { return casca::Tamanho{}; }

    std::optional<std::pair<double, double>> tamanho;

private:
    orvel::Vazio resultado() const {
        return operacoes_falham ? orvel::Vazio(orvel::erro(std::string("falhou"))) : orvel::Vazio{};
    }
    orvel::Vazio anotar(const char* nome) {
        registro.push_back(nome);
        return resultado();
    }
    std::string rotulo_;
};

class AplicacaoFalsa : public casca::Aplicacao {
public:
    AplicacaoFalsa() : contexto_(contexto_vazio()) {}

    std::map<std::string, std::shared_ptr<JanelaFalsa>, std::less<>> janelas;
    int bloqueantes = 0;
    int tarefas = 0;

    std::shared_ptr<casca::Janela> janela(std::string_view rotulo) override {
        auto achada = janelas.find(rotulo);
        return achada == janelas.end() ? nullptr : achada->second;
    }
    orvel::Resultado<std::shared_ptr<casca::Janela>>
    criar_janela(const casca::OpcoesJanela& opcoes) override {
        auto janela = std::make_shared<JanelaFalsa>(opcoes.rotulo);
        janelas[opcoes.rotulo] = janela;
        return std::shared_ptr<casca::Janela>(janela);
    }
    orvel::Vazio adicionar_capacidade(std::string_view json) override {
        return contexto_.permissoes.adicionar_capacidade(json);
    }
    const casca::Contexto& contexto() const override { return contexto_; }
    casca::Contexto& contexto() { return contexto_; }
    const casca::EstadoGerenciado& estado() const override { return estado_; }
    void na_interface(std::function<void()> trabalho) override { trabalho(); }
    void bloqueante(std::function<void()>) override { ++bloqueantes; }
    void iniciar_tarefa(std::function<void()>) override { ++tarefas; }
    void sair(int) override {}
    int executar() override { return 0; }

private:
    static casca::Contexto contexto_vazio() {
        return casca::Contexto{.permissoes = casca::Permissoes({}),
                               .tabela = casca::TabelaAtivos({}, {}, {})};
    }
    casca::Contexto contexto_;
    casca::EstadoGerenciado estado_;
};

} // namespace teste
