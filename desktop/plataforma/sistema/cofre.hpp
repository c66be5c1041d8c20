// The credential store: Windows Credential Manager (generic credentials); libsecret on Linux.
#pragma once

#include "resultado.hpp"
#include "sistema/memoria_segura.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sistema {

struct EntradaCofre {
    std::string alvo;       // target name
    std::string usuario;    // user name
    std::string comentario; // informational, never read back
};

// The largest secret the store keeps, in bytes of its UTF-16 form (1280 code units;
// CRED_MAX_CREDENTIAL_BLOB_SIZE).
inline constexpr std::size_t tamanho_maximo_segredo = 2560;

class Cofre {
public:
    virtual ~Cofre() = default;
    // The stored secret as UTF-8 text, in a wiped text of its own block; nothing when there is no entry.
    // An error when the store cannot be used or the secret is not valid text.
    virtual orvel::Resultado<std::optional<TextoLimpo>> ler(const EntradaCofre& entrada) const = 0;
    // Creates or replaces the entry. An error, with nothing written and the old entry kept, when the secret
    // is not valid UTF-8 text or its UTF-16 form is longer than `tamanho_maximo_segredo` bytes. The copies
    // the store makes of the secret, on either way, are wiped texts (TextoLimpo, TextoLimpo16).
    virtual orvel::Vazio gravar(const EntradaCofre& entrada, std::string_view segredo) const = 0;
    // A missing entry counts as success.
    virtual orvel::Vazio apagar(const EntradaCofre& entrada) const = 0;
};

const Cofre& cofre_do_sistema();

} // namespace sistema
