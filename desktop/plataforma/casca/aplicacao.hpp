// The shell application: what it is built from (the configuration it reads, components, managed state, the
// command table, hooks), the handle that hooks, components and commands get, and the builder.
#pragma once

#include "casca/chamada.hpp"
#include "casca/estado_gerenciado.hpp"
#include "casca/janela.hpp"
#include "casca/permissoes.hpp"
#include "casca/tabela_ativos.hpp"
#include "resultado.hpp"
#include "sistema/icone.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace casca {

// The configuration as the shell reads it.
struct Contexto {
    std::string nome_produto;
    std::string versao;
    std::string identificador;          // reverse-domain application identifier
    std::vector<OpcoesJanela> janelas;  // created (hidden or not, as each says) when the event loop starts
    std::string politica;               // content security policy of every HTML page served
    bool objeto_global = true;          // the global object in every page
    nlohmann::ordered_json componentes; // settings of components by name, e.g. "updater"
    Permissoes permissoes;
    std::optional<sistema::IconeRgba> icone; // default window icon
    TabelaAtivos tabela;
};

enum class CargaPagina { iniciada, concluida };

class Aplicacao;

// A platform component (single-instance guard, link opener, self-updater). The builder initialises the
// components in the order of their registration, before any window exists.
class Componente {
public:
    virtual ~Componente() = default;
    virtual std::string_view nome() const = 0;
    virtual orvel::Vazio iniciar(Aplicacao& aplicacao) = 0;
};

// The application handle.
class Aplicacao {
public:
    virtual ~Aplicacao() = default;

    // UI thread only.
    virtual std::shared_ptr<Janela> janela(std::string_view rotulo) = 0;
    virtual orvel::Resultado<std::shared_ptr<Janela>> criar_janela(const OpcoesJanela& opcoes) = 0;
    virtual orvel::Vazio adicionar_capacidade(std::string_view json) = 0;
    virtual const Contexto& contexto() const = 0;

    // Any thread.
    virtual const EstadoGerenciado& estado() const = 0;
    virtual void na_interface(std::function<void()> trabalho) = 0; // runs it on the UI thread
    virtual void bloqueante(std::function<void()> funcao) = 0;     // the blocking pool; nobody waits
    virtual void iniciar_tarefa(std::function<void()> tarefa) = 0; // the worker pool; nobody waits
    virtual void sair(int codigo) = 0;                             // ends the event loop with this code

    // Main thread: creates the configured windows, runs the start-up hook, then the event loop until the
    // last window has gone. Gives the exit code.
    virtual int executar() = 0;
};

using GanchoInicio = std::function<void(Aplicacao&)>;
using GanchoCarga = std::function<void(Janela&, std::string_view url, CargaPagina)>;

// What a backend builds an application from.
struct Partes {
    Contexto contexto;
    std::vector<std::unique_ptr<Componente>> componentes;
    std::shared_ptr<EstadoGerenciado> estado;
    TabelaComandos comandos;
    GanchoInicio ao_iniciar;
    GanchoCarga ao_carregar;
};

class Construtor {
public:
    Construtor();

    Construtor& componente(std::unique_ptr<Componente> componente);
    template <class T> Construtor& gerenciar(std::shared_ptr<T> valor) {
        estado_->gerenciar(std::move(valor));
        return *this;
    }
    Construtor& comandos(TabelaComandos tabela);
    Construtor& ao_iniciar(GanchoInicio gancho);
    Construtor& ao_carregar_pagina(GanchoCarga gancho);

    // Builds the application (no window yet) and initialises the components in registration order. An
    // error names the failing component; the application is then not built.
    orvel::Resultado<std::unique_ptr<Aplicacao>> construir(Contexto contexto) &&;

private:
    std::vector<std::unique_ptr<Componente>> componentes_;
    std::shared_ptr<EstadoGerenciado> estado_;
    TabelaComandos comandos_;
    GanchoInicio ao_iniciar_;
    GanchoCarga ao_carregar_;
};

// Writes the message and a line feed to standard error and aborts the process. With a fatal-error hook
// set, the hook gets the message and where it was raised instead of standard error, then the process aborts.
[[noreturn]] void erro_fatal(std::string_view mensagem,
                             std::source_location onde = std::source_location::current());

using GanchoFatal = void (*)(std::string_view mensagem, const std::source_location& onde);
// Sets the process's fatal-error hook (replacing the standard-error report, not chained). Any thread.
void definir_gancho_fatal(GanchoFatal gancho);

} // namespace casca
