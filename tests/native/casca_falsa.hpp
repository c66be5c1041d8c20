// A recording stand-in for the desktop shell: an application handle that holds recording windows
// (janela_falsa.hpp).
#pragma once

#include "casca/aplicacao.hpp"
#include "native/janela_falsa.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace teste {

// Runs UI work at once on the caller's thread, counts blocking work and tasks without running
// them, and keeps the windows it creates by label so a test can reach them.
class AplicacaoFalsa : public casca::Aplicacao {
public:
    AplicacaoFalsa() : contexto_(contexto_vazio()) {}

    // std::less<> lets find take the string_view label without building a string.
    std::map<std::string, std::shared_ptr<JanelaFalsa>, std::less<>> janelas;
    int bloqueantes = 0;
    int tarefas = 0;

    std::shared_ptr<casca::Janela> janela(std::string_view rotulo) override {
        auto achada = janelas.find(rotulo);
        // An unknown label gives a null window.
        return achada == janelas.end() ? nullptr : achada->second;
    }
    orvel::Resultado<std::shared_ptr<casca::Janela>>
    criar_janela(const casca::OpcoesJanela& opcoes) override {
        auto janela = std::make_shared<JanelaFalsa>(opcoes.rotulo);
        // A second window with the same label replaces the first in the map.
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
    // Never run: only the count shows the call was made.
    void bloqueante(std::function<void()>) override { ++bloqueantes; }
    void iniciar_tarefa(std::function<void()>) override { ++tarefas; }
    void sair(int) override {}
    int executar() override { return 0; }

private:
    // An empty permission set and asset table; adicionar_capacidade later adds to these
    // permissions.
    static casca::Contexto contexto_vazio() {
        return casca::Contexto{.permissoes = casca::Permissoes({}),
                               .tabela = casca::TabelaAtivos({}, {}, {})};
    }
    casca::Contexto contexto_;
    casca::EstadoGerenciado estado_;
};

} // namespace teste
