// Managed state: one shared instance per type, placed before the application runs and looked up by type.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <typeindex>

namespace casca {

class EstadoGerenciado {
public:
    template <class T> void gerenciar(std::shared_ptr<T> valor) { itens_[typeid(T)] = std::move(valor); }

    // Nothing when the type was never placed.
    template <class T> T* tentar() const {
        auto achado = itens_.find(typeid(T));
        return achado == itens_.end() ? nullptr : static_cast<T*>(achado->second.get());
    }

    // Looking up a type that was never placed is a programming error: fatal.
    template <class T> T& obter() const {
        if (T* valor = tentar<T>())
            return *valor;
        std::fputs("estado não gerenciado\n", stderr);
        std::abort();
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> itens_;
};

} // namespace casca
