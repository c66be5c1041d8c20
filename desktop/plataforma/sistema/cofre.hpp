// The credential store: Windows Credential Manager (generic credentials); libsecret on Linux.
#pragma once

#include "resultado.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace sistema {

struct EntradaCofre {
    std::string alvo;       // target name
    std::string usuario;    // user name
    std::string comentario; // informational, never read back
};

class Cofre {
public:
    virtual ~Cofre() = default;
    // The stored secret as text; nothing when there is no entry. An error when the store cannot be used
    // or the secret is not valid text.
    virtual orvel::Resultado<std::optional<std::string>> ler(const EntradaCofre& entrada) const = 0;
    virtual orvel::Vazio gravar(const EntradaCofre& entrada, std::string_view segredo) const = 0;
    // A missing entry counts as success.
    virtual orvel::Vazio apagar(const EntradaCofre& entrada) const = 0;
};

const Cofre& cofre_do_sistema();

} // namespace sistema
