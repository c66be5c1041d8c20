#include "sistema/tarefas.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace sistema {

struct Pool::Dados {
    std::mutex trava;
    std::condition_variable sinal;
    std::deque<std::function<void()>> fila;
    bool parar = false;
    std::vector<std::thread> fios;
};

Pool::Pool(unsigned fios, const char*) : dados_(std::make_unique<Dados>()) {
    for (unsigned i = 0; i < std::max(1u, fios); ++i) {
        dados_->fios.emplace_back([d = dados_.get()] {
            for (;;) {
                std::function<void()> trabalho;
                {
                    std::unique_lock trava(d->trava);
                    d->sinal.wait(trava, [d] { return d->parar || !d->fila.empty(); });
                    if (d->fila.empty())
                        return;
                    trabalho = std::move(d->fila.front());
                    d->fila.pop_front();
                }
                trabalho();
            }
        });
    }
}

Pool::~Pool() {
    {
        std::lock_guard trava(dados_->trava);
        dados_->parar = true;
    }
    dados_->sinal.notify_all();
    for (auto& fio : dados_->fios)
        fio.join();
}

void Pool::enviar(std::function<void()> trabalho) {
    {
        std::lock_guard trava(dados_->trava);
        dados_->fila.push_back(std::move(trabalho));
    }
    dados_->sinal.notify_one();
}

Tarefas::Tarefas(unsigned fios_trabalho, unsigned fios_bloqueantes)
    : trabalho_(fios_trabalho, "tarefas"), bloqueantes_(fios_bloqueantes, "bloqueantes") {}

Tarefas& Tarefas::global() {
    // Never destroyed: the process ends with its tasks cut off wherever they stand.
    static Tarefas* unica = [] {
        unsigned n = std::max(2u, std::thread::hardware_concurrency());
        return new Tarefas(n, 8);
    }();
    return *unica;
}

} // namespace sistema
