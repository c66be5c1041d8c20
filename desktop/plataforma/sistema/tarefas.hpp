// The asynchronous run time: a worker pool for tasks (asynchronous commands, the update task) and a
// blocking pool for long blocking work (hashing, extraction, the shortcut, the installer run).
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace sistema {

class Pool {
public:
    Pool(unsigned fios, const char* nome);
    ~Pool(); // finishes the queued work, then joins every thread
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void enviar(std::function<void()> trabalho);

private:
    struct Dados;
    std::unique_ptr<Dados> dados_;
};

class Tarefas {
public:
    // The process-wide run time, created on first use.
    static Tarefas& global();

    Tarefas(unsigned fios_trabalho, unsigned fios_bloqueantes);

    // Spawns a task on the worker pool; nobody waits for it.
    void iniciar(std::function<void()> tarefa) { trabalho_.enviar(std::move(tarefa)); }
    // Runs a function on the blocking pool; nobody waits for it.
    void bloqueante(std::function<void()> funcao) { bloqueantes_.enviar(std::move(funcao)); }
    // Runs a function on the blocking pool and waits for its result (used from a task).
    template <class F> auto aguardar_bloqueante(F funcao) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        auto promessa = std::make_shared<std::promise<R>>();
        auto futuro = promessa->get_future();
        bloqueantes_.enviar([promessa, funcao = std::move(funcao)]() mutable {
            if constexpr (std::is_void_v<R>) {
                funcao();
                promessa->set_value();
            } else {
                promessa->set_value(funcao());
            }
        });
        return futuro.get();
    }

private:
    Pool trabalho_;
    Pool bloqueantes_;
};

} // namespace sistema
