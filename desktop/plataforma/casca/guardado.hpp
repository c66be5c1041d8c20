// A record inside its own mutex: writers store fields under the lock, readers copy them out.
#pragma once

#include <mutex>
#include <utility>

namespace casca {

template <class T> class Guardado {
public:
    explicit Guardado(T inicial = T{}) : valor_(std::move(inicial)) {}

    T copiar() const {
        std::lock_guard trava(trava_);
        return valor_;
    }
    // Runs `alterar(T&)` under the lock; keep it to storing values.
    template <class F> decltype(auto) alterar(F&& alterar) {
        std::lock_guard trava(trava_);
        return std::forward<F>(alterar)(valor_);
    }

private:
    mutable std::mutex trava_;
    T valor_;
};

} // namespace casca
