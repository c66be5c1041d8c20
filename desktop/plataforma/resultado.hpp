// Errors as values: a result holds either a value or an error (std::expected in spirit, C++20).
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvel {

// Wraps an error so that a Resultado can be built from it unambiguously, even when T and E are the same type.
template <class E> struct Erro { E valor; };
template <class E> Erro<std::decay_t<E>> erro(E&& valor) {
    return {std::forward<E>(valor)};
}

template <class T, class E = std::string> class [[nodiscard]] Resultado {
public:
    Resultado(T valor) : dados_(std::in_place_index<0>, std::move(valor)) {}
    template <class F> Resultado(Erro<F> falha) : dados_(std::in_place_index<1>, E(std::move(falha.valor))) {}

    bool ok() const { return dados_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& valor() & { return std::get<0>(dados_); }
    const T& valor() const& { return std::get<0>(dados_); }
    T&& valor() && { return std::get<0>(std::move(dados_)); }
    T& operator*() & { return valor(); }
    const T& operator*() const& { return valor(); }
    T* operator->() { return &valor(); }
    const T* operator->() const { return &valor(); }
    template <class U> T valor_ou(U&& alternativa) const& {
        return ok() ? valor() : static_cast<T>(std::forward<U>(alternativa));
    }

    const E& erro() const { return std::get<1>(dados_); }

private:
    std::variant<T, E> dados_;
};

template <class E> class [[nodiscard]] Resultado<void, E> {
public:
    Resultado() = default;
    template <class F> Resultado(Erro<F> falha) : erro_(E(std::move(falha.valor))) {}

    bool ok() const { return !erro_.has_value(); }
    explicit operator bool() const { return ok(); }
    const E& erro() const { return *erro_; }

private:
    std::optional<E> erro_;
};

using Vazio = Resultado<void>;

} // namespace orvel
