// The portal's sign-in token, kept only in the credential store as one generic credential of the current
// user. The token never goes into a log or an error text; copies made here are wiped before release.
#pragma once

#include "casca/chamada.hpp"
#include "resultado.hpp"
#include "sistema/cofre.hpp"
#include "token/segredo.hpp"

#include <optional>
#include <string_view>

namespace token {

inline constexpr std::string_view mensagem_cofre =
    "Não foi possível usar o Gerenciador de Credenciais do Windows.";
inline constexpr std::string_view servico = "Orvel RP Launcher";
inline constexpr std::string_view conta = "token";
// The store's limit for a secret: 2560 bytes of UTF-16, 1280 code units.
inline constexpr std::size_t limite_unidades_utf16 = 1280;

// The entry: target "token.Orvel RP Launcher", user "token". Making it touches nothing; the error is
// `mensagem_cofre`.
orvel::Resultado<sistema::EntradaCofre> abrir_cofre_token();

// The stored token; nothing when there is none, when it is empty and on any failure.
std::optional<segredo::Segredo> token_ler(const sistema::Cofre& cofre);

// Stores the token unchanged (an empty one too). A token over 1280 UTF-16 code units, or not well-formed
// UTF-8, is refused without writing; any failure keeps the old token. The error is `mensagem_cofre`.
orvel::Vazio token_gravar(const sistema::Cofre& cofre, std::string_view token);

// Deletes the entry; a missing one counts as success. The error is `mensagem_cofre`.
orvel::Vazio token_apagar(const sistema::Cofre& cofre);

// The three commands, answering through the call: `token_ler` a JSON string or null (never a rejection);
// `token_gravar` (argument `token`) and `token_apagar` null or `mensagem_cofre`. The copies of the token
// made here, the call's argument included, are wiped once the answer has gone.
void responder_ler(casca::Chamada& chamada, const sistema::Cofre& cofre);
void responder_gravar(casca::Chamada& chamada, const sistema::Cofre& cofre);
void responder_apagar(casca::Chamada& chamada, const sistema::Cofre& cofre);

} // namespace token
