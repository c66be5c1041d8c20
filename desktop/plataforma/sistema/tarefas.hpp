// The asynchronous run time: a worker pool for tasks (asynchronous commands, the update task) and a
// blocking pool for long blocking work (hashing, extraction, the shortcut, the installer run).
//
// Work never waits for a free thread: each pool keeps a few threads ready and starts another whenever work
// arrives while all of them are busy, so a download that holds a thread for minutes never delays a quick
// command queued behind it. The extra threads end after a while without work.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace sistema {

class Pool {
public:
    // `fios`: the threads kept ready (at least one); `ociosidade`: how long an extra thread waits for work
    // before it ends.
    explicit Pool(unsigned fios, std::chrono::milliseconds ociosidade = std::chrono::seconds(30));
    ~Pool(); // finishes the queued work, then waits for every thread
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Queues the work; a thread takes it at once (a new one when every thread is busy). An exception that
    // escapes the work ends that work only.
    void enviar(std::function<void()> trabalho);

private:
    struct Dados;
    static void rodar(const std::shared_ptr<Dados>& dados);
    static bool novo_fio(const std::shared_ptr<Dados>& dados);
    std::shared_ptr<Dados> dados_;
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
    // Runs a function on the blocking pool and waits for its result (used from a task). An exception
    // thrown by the function is thrown here, in the waiting task.
    template <class F> auto aguardar_bloqueante(F funcao) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        auto promessa = std::make_shared<std::promise<R>>();
        auto futuro = promessa->get_future();
        bloqueantes_.enviar([promessa, funcao = std::move(funcao)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    funcao();
                    promessa->set_value();
                } else {
                    promessa->set_value(funcao());
                }
            } catch (...) {
                promessa->set_exception(std::current_exception());
            }
        });
        return futuro.get();
    }

private:
    Pool trabalho_;
    Pool bloqueantes_;
};

} // namespace sistema
