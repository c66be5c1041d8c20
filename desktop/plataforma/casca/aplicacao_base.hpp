// What every backend's application shares: the configuration, managed state, components, hooks, the
// bridge and the two pools. A backend adds windows and the event loop.
#pragma once

#include "casca/aplicacao.hpp"
#include "casca/ponte.hpp"

namespace casca {

class AplicacaoBase : public Aplicacao {
public:
    explicit AplicacaoBase(Partes partes);

    const Contexto& contexto() const override { return partes_.contexto; }
    const EstadoGerenciado& estado() const override { return *partes_.estado; }
    orvel::Vazio adicionar_capacidade(std::string_view json) override;
    void bloqueante(std::function<void()> funcao) override;
    void iniciar_tarefa(std::function<void()> tarefa) override;

    // Initialises the components in registration order; the first error stops and names the component.
    orvel::Vazio iniciar_componentes();

protected:
    // A page's message from `janela`, answered through `respondedor` (UI thread).
    void receber(Janela& janela, bool origem_local, std::string_view mensagem, Respondedor respondedor);
    void pagina_carregando(Janela& janela, std::string_view url, CargaPagina carga);
    void chamar_ao_iniciar();

private:
    Partes partes_;
};

// Implemented by the backend of this build (gtk/ or win32/).
orvel::Resultado<std::unique_ptr<AplicacaoBase>> criar_aplicacao(Partes partes);

} // namespace casca
