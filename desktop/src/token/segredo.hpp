// Secret text (the sign-in token) whose memory is wiped with zeros before it is released.
#pragma once

#include "sistema/memoria_segura.hpp"

#include <string_view>
#include <utility>

namespace segredo {

// Owns one copy of a secret in a wiped text (every block it releases is wiped) and also wipes a short text
// kept inside the string object. Move-only: copies would be copies of the secret.
class Segredo {
public:
    Segredo() = default;
    // Takes the text over and wipes what is left in the source (a short text is copied, not moved).
    explicit Segredo(sistema::TextoLimpo&& texto) noexcept : texto_(std::move(texto)) {
        sistema::zerar(texto);
    }
    Segredo(Segredo&& outro) noexcept : texto_(std::move(outro.texto_)) { sistema::zerar(outro.texto_); }
    Segredo& operator=(Segredo&& outro) noexcept {
        if (this != &outro) {
            sistema::zerar(texto_);
            texto_ = std::move(outro.texto_);
            sistema::zerar(outro.texto_);
        }
        return *this;
    }
    Segredo(const Segredo&) = delete;
    Segredo& operator=(const Segredo&) = delete;
    ~Segredo() { sistema::zerar(texto_); }

    std::string_view ver() const noexcept { return texto_; }
    bool vazio() const noexcept { return texto_.empty(); }

private:
    sistema::TextoLimpo texto_;
};

} // namespace segredo
