/*
 * Implements the shell's fatal-error report, the builder and the parts of the application that
 * every backend shares. The builder gathers components, managed state, the command table and
 * hooks. It then moves all of them into one Partes, which the backend's criar_aplicacao turns into
 * an application, and initialises the components before handing the application back.
 * AplicacaoBase keeps that Partes and passes each page message to a new Ponte. It also forwards
 * page-load notices and the start-up hook, and hands work to the global task pools.
 */
#include "casca/aplicacao.hpp"

#include "casca/aplicacao_base.hpp"
#include "sistema/tarefas.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace casca {

namespace {
// Atomic so that a hook set on one thread is seen by erro_fatal raised on any other; null means
// the report goes to standard error.
std::atomic<GanchoFatal> gancho_fatal{nullptr};
} // namespace

void definir_gancho_fatal(GanchoFatal gancho) {
    gancho_fatal = gancho;
}

void erro_fatal(std::string_view mensagem, std::source_location onde) {
    // Loaded once, so a replacement made meanwhile on another thread cannot split the test from
    // the call.
    if (auto gancho = gancho_fatal.load()) {
        gancho(mensagem, onde);
    } else {
        std::fwrite(mensagem.data(), 1, mensagem.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
#ifdef _WIN32
    // As abort, without the C run-time's error dialog of a windowed program.
    TerminateProcess(GetCurrentProcess(), 3);
#endif
    // Reached on other platforms, and on Windows only when TerminateProcess did not end the
    // process.
    std::abort();
}

Construtor::Construtor() : estado_(std::make_shared<EstadoGerenciado>()) {}

Construtor& Construtor::componente(std::unique_ptr<Componente> componente) {
    componentes_.push_back(std::move(componente));
    return *this;
}

Construtor& Construtor::comandos(TabelaComandos tabela) {
    comandos_ = std::move(tabela);
    return *this;
}

Construtor& Construtor::ao_iniciar(GanchoInicio gancho) {
    ao_iniciar_ = std::move(gancho);
    return *this;
}

Construtor& Construtor::ao_carregar_pagina(GanchoCarga gancho) {
    ao_carregar_ = std::move(gancho);
    return *this;
}

// Callable only on an rvalue builder, since every member is moved out and a reused builder would
// hold emptied parts.
orvel::Resultado<std::unique_ptr<Aplicacao>> Construtor::construir(Contexto contexto) && {
    auto aplicacao =
        criar_aplicacao(Partes{std::move(contexto), std::move(componentes_), std::move(estado_),
                               std::move(comandos_), std::move(ao_iniciar_), std::move(ao_carregar_)});
    if (!aplicacao)
        return orvel::erro(aplicacao.erro());
    // On a component error the application just built is destroyed with `aplicacao`, and only the
    // error is returned.
    if (auto componentes = (*aplicacao)->iniciar_componentes(); !componentes)
        return orvel::erro(componentes.erro());
    return std::unique_ptr<Aplicacao>(std::move(*aplicacao));
}

AplicacaoBase::AplicacaoBase(Partes partes) : partes_(std::move(partes)) {
    // estado() dereferences this pointer unchecked, so a Partes without state still gets an empty
    // store here.
    if (!partes_.estado)
        partes_.estado = std::make_shared<EstadoGerenciado>();
}

orvel::Vazio AplicacaoBase::adicionar_capacidade(std::string_view json) {
    return partes_.contexto.permissoes.adicionar_capacidade(json);
}

void AplicacaoBase::bloqueante(std::function<void()> funcao) {
    sistema::Tarefas::global().bloqueante(std::move(funcao));
}

void AplicacaoBase::iniciar_tarefa(std::function<void()> tarefa) {
    sistema::Tarefas::global().iniciar(std::move(tarefa));
}

orvel::Vazio AplicacaoBase::iniciar_componentes() {
    for (auto& componente : partes_.componentes) {
        if (auto iniciado = componente->iniciar(*this); !iniciado)
            return orvel::erro(std::string(componente->nome()) + ": " + iniciado.erro());
    }
    return {};
}

void AplicacaoBase::receber(Janela& janela, bool origem_local, std::string_view mensagem,
                            Respondedor respondedor) {
    // A new bridge for each message, built over the stored permissions, state and command table.
    Ponte{partes_.contexto.permissoes, partes_.estado, partes_.comandos}.receber(
        janela, origem_local, mensagem, std::move(respondedor));
}

void AplicacaoBase::pagina_carregando(Janela& janela, std::string_view url, CargaPagina carga) {
    if (partes_.ao_carregar)
        partes_.ao_carregar(janela, url, carga);
}

void AplicacaoBase::chamar_ao_iniciar() {
    if (partes_.ao_iniciar)
        partes_.ao_iniciar(*this);
}

} // namespace casca
