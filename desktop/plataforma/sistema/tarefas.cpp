#include "sistema/tarefas.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace sistema {

// Shared by the pool and its threads, so that a thread that ends on its own never outlives what it uses.
struct Pool::Dados {
    std::mutex trava;
    std::condition_variable sinal;     // work queued, or the pool is ending
    std::condition_variable terminado; // a thread ended
    std::deque<std::function<void()>> fila;
    unsigned minimo = 1;
    std::chrono::milliseconds ociosidade{};
    unsigned vivos = 0;   // threads started and not yet ended
    unsigned ociosos = 0; // threads waiting for work
    bool parar = false;
};

void Pool::rodar(const std::shared_ptr<Dados>& d) {
    std::unique_lock trava(d->trava);
    for (;;) {
        if (d->fila.empty()) {
            if (d->parar)
                break;
            ++d->ociosos;
            bool tem_trabalho = true;
            if (d->vivos > d->minimo)
                tem_trabalho =
                    d->sinal.wait_for(trava, d->ociosidade, [&] { return d->parar || !d->fila.empty(); });
            else
                d->sinal.wait(trava, [&] { return d->parar || !d->fila.empty(); });
            --d->ociosos;
            if (!tem_trabalho && d->vivos > d->minimo)
                break; // an extra thread that found nothing to do
            continue;
        }
        std::function<void()> trabalho = std::move(d->fila.front());
        d->fila.pop_front();
        trava.unlock();
        try {
            trabalho();
        } catch (...) {
            // The work ends here; the thread and the process go on.
        }
        trabalho = nullptr; // whatever it holds is released outside the lock
        trava.lock();
    }
    --d->vivos;
    d->terminado.notify_all();
}

// Starts one more thread (already counted in `vivos`); false when the system refuses one.
bool Pool::novo_fio(const std::shared_ptr<Dados>& d) {
    try {
        std::thread([d] { rodar(d); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

Pool::Pool(unsigned fios, std::chrono::milliseconds ociosidade) : dados_(std::make_shared<Dados>()) {
    dados_->minimo = std::max(1u, fios);
    dados_->ociosidade = ociosidade;
    for (unsigned i = 0; i < dados_->minimo; ++i) {
        {
            std::lock_guard trava(dados_->trava);
            ++dados_->vivos;
        }
        if (!novo_fio(dados_)) {
            // A pool cannot exist without its threads: the ones already started end, and so does this.
            std::lock_guard trava(dados_->trava);
            --dados_->vivos;
            dados_->parar = true;
            dados_->sinal.notify_all();
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no thread for the pool");
        }
    }
}

Pool::~Pool() {
    std::unique_lock trava(dados_->trava);
    dados_->parar = true;
    dados_->sinal.notify_all();
    dados_->terminado.wait(trava, [d = dados_.get()] { return d->vivos == 0; });
}

void Pool::enviar(std::function<void()> trabalho) {
    bool crescer = false;
    {
        std::lock_guard trava(dados_->trava);
        dados_->fila.push_back(std::move(trabalho));
        // Every ready thread already has work waiting for it: this work gets a thread of its own.
        if (dados_->fila.size() > dados_->ociosos) {
            ++dados_->vivos;
            crescer = true;
        }
    }
    dados_->sinal.notify_one();
    if (crescer && !novo_fio(dados_)) {
        // No thread to be had: the work waits in the queue for the next thread that is free.
        std::lock_guard trava(dados_->trava);
        --dados_->vivos;
    }
}

Tarefas::Tarefas(unsigned fios_trabalho, unsigned fios_bloqueantes)
    : trabalho_(fios_trabalho), bloqueantes_(fios_bloqueantes) {}

Tarefas& Tarefas::global() {
    // Never destroyed: the process ends with its tasks cut off wherever they stand.
    static Tarefas* unica = [] {
        unsigned n = std::max(2u, std::thread::hardware_concurrency());
        return new Tarefas(n, 8);
    }();
    return *unica;
}

} // namespace sistema
