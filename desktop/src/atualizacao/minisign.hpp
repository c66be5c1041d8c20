// minisign: the public key and the signature file of an update package, and the check of the package
// against them (Ed25519; the pre-hashed form signs the BLAKE2b-512 digest of the file).
#pragma once

#include "resultado.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace atualizacao {

struct ChavePublica {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> chave{};
};

struct AssinaturaMinisign {
    bool pre_hash = false; // "ED": the signature covers the file's BLAKE2b-512 digest; "Ed": the file itself
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 64> assinatura{};
    std::string comentario_confiavel;                 // the text after "trusted comment: "
    std::array<std::uint8_t, 64> assinatura_global{}; // over `assinatura` followed by the trusted comment
};

// Strict Base64 (RFC 4648 standard alphabet, padding required, no blanks or line breaks, unused bits zero).
std::optional<std::vector<std::uint8_t>> base64(std::string_view texto);

// The public key as configured: the Base64 of a minisign public-key file ("untrusted comment: ..." line,
// then the Base64 of "Ed", the 8-byte key id and the 32-byte key).
orvel::Resultado<ChavePublica> ler_chave_publica(std::string_view base64_do_arquivo);

// The signature as the feed gives it: the Base64 of a minisign signature file (untrusted comment line,
// Base64 of the algorithm "Ed" or "ED", the key id and the signature, "trusted comment: " line, Base64 of
// the global signature).
orvel::Resultado<AssinaturaMinisign> ler_assinatura(std::string_view base64_do_arquivo);

// True when this build carries the Ed25519 verifier (libsodium).
bool verificador_disponivel();

// The key ids must match, the signature must verify over `dados` as its algorithm says, and the global
// signature over the signature and the trusted comment must verify too. An error text otherwise.
orvel::Vazio verificar(std::span<const std::uint8_t> dados, const ChavePublica& chave,
                       const AssinaturaMinisign& assinatura);

// Reads both texts and checks `dados`: any malformed text, an empty key included, is a failure.
orvel::Vazio verificar_pacote(std::span<const std::uint8_t> dados, std::string_view chave_base64,
                              std::string_view assinatura_base64);

} // namespace atualizacao
