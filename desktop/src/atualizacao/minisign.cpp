#include "atualizacao/minisign.hpp"

#include "comum/unicode.hpp"

#include <algorithm>
#include <cstring>

#if defined(ORVEL_TEM_SODIUM)
#include <sodium.h>
#endif

namespace atualizacao {

namespace {

constexpr std::string_view prefixo_nao_confiavel = "untrusted comment: ";
constexpr std::string_view prefixo_confiavel = "trusted comment: ";

int valor_base64(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string_view como_texto(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

std::optional<std::vector<std::uint8_t>> base64(std::string_view texto) {
    if (texto.size() % 4 != 0)
        return std::nullopt;
    std::size_t enchimento = 0;
    while (enchimento < 2 && enchimento < texto.size() && texto[texto.size() - 1 - enchimento] == '=')
        ++enchimento;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(texto.size() / 4 * 3);
    std::uint32_t acumulado = 0;
    int bits = 0;
    for (std::size_t i = 0; i < texto.size() - enchimento; ++i) {
        const int v = valor_base64(texto[i]);
        if (v < 0)
            return std::nullopt;
        acumulado = (acumulado << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(acumulado >> bits));
            acumulado &= (1u << bits) - 1;
        }
    }
    // Padding leaves 2 or 4 bits over, which must be zero; no padding leaves none.
    if (acumulado != 0 || bits != static_cast<int>(enchimento) * 2)
        return std::nullopt;
    return bytes;
}

orvel::Resultado<ChavePublica> ler_chave_publica(std::string_view base64_do_arquivo) {
    if (base64_do_arquivo.empty())
        return orvel::erro(std::string("no public key is configured"));
    const auto arquivo = base64(base64_do_arquivo);
    if (!arquivo)
        return orvel::erro(std::string("the public key is not Base64"));
    const auto partes = unicode::linhas(como_texto(*arquivo));
    if (partes.size() != 2 || !partes[0].starts_with(prefixo_nao_confiavel))
        return orvel::erro(std::string("the public key is not a minisign public-key file"));
    const auto bruta = base64(partes[1]);
    if (!bruta || bruta->size() != 2 + 8 + 32)
        return orvel::erro(std::string("the public key line is malformed"));
    if ((*bruta)[0] != 'E' || (*bruta)[1] != 'd')
        return orvel::erro(std::string("the public key is not an Ed25519 key"));
    ChavePublica chave;
    std::copy_n(bruta->begin() + 2, 8, chave.id.begin());
    std::copy_n(bruta->begin() + 10, 32, chave.chave.begin());
    return chave;
}

orvel::Resultado<AssinaturaMinisign> ler_assinatura(std::string_view base64_do_arquivo) {
    const auto arquivo = base64(base64_do_arquivo);
    if (!arquivo)
        return orvel::erro(std::string("the signature is not Base64"));
    const auto partes = unicode::linhas(como_texto(*arquivo));
    if (partes.size() != 4 || !partes[0].starts_with(prefixo_nao_confiavel) ||
        !partes[2].starts_with(prefixo_confiavel))
        return orvel::erro(std::string("the signature is not a minisign signature file"));
    const auto bruta = base64(partes[1]);
    const auto global = base64(partes[3]);
    if (!bruta || bruta->size() != 2 + 8 + 64 || !global || global->size() != 64)
        return orvel::erro(std::string("the signature lines are malformed"));
    AssinaturaMinisign assinatura;
    if ((*bruta)[0] == 'E' && (*bruta)[1] == 'D')
        assinatura.pre_hash = true;
    else if ((*bruta)[0] != 'E' || (*bruta)[1] != 'd')
        return orvel::erro(std::string("unknown signature algorithm"));
    std::copy_n(bruta->begin() + 2, 8, assinatura.id.begin());
    std::copy_n(bruta->begin() + 10, 64, assinatura.assinatura.begin());
    assinatura.comentario_confiavel = std::string(partes[2].substr(prefixo_confiavel.size()));
    std::copy_n(global->begin(), 64, assinatura.assinatura_global.begin());
    return assinatura;
}

#if defined(ORVEL_TEM_SODIUM)

bool verificador_disponivel() {
    return true;
}

orvel::Vazio verificar(std::span<const std::uint8_t> dados, const ChavePublica& chave,
                       const AssinaturaMinisign& assinatura) {
    if (sodium_init() < 0)
        return orvel::erro(std::string("libsodium could not start"));
    if (assinatura.id != chave.id)
        return orvel::erro(std::string("the signature was made with another key"));

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> resumo{};
    std::span<const std::uint8_t> assinado = dados;
    if (assinatura.pre_hash) {
        static_assert(crypto_generichash_BYTES_MAX == 64);
        if (crypto_generichash(resumo.data(), resumo.size(), dados.data(), dados.size(), nullptr, 0) != 0)
            return orvel::erro(std::string("BLAKE2b failed"));
        assinado = resumo;
    }
    if (crypto_sign_verify_detached(assinatura.assinatura.data(), assinado.data(), assinado.size(),
                                    chave.chave.data()) != 0)
        return orvel::erro(std::string("the signature does not match the package"));

    std::vector<std::uint8_t> global(assinatura.assinatura.begin(), assinatura.assinatura.end());
    global.insert(global.end(), assinatura.comentario_confiavel.begin(),
                  assinatura.comentario_confiavel.end());
    if (crypto_sign_verify_detached(assinatura.assinatura_global.data(), global.data(), global.size(),
                                    chave.chave.data()) != 0)
        return orvel::erro(std::string("the trusted comment does not match its signature"));
    return {};
}

#else

bool verificador_disponivel() {
    return false;
}

// Built without libsodium (the Windows build without ORVEL_BIBLIOTECAS_MINGW): nothing can be verified,
// so every package is refused.
orvel::Vazio verificar(std::span<const std::uint8_t>, const ChavePublica&, const AssinaturaMinisign&) {
    return orvel::erro(std::string("this build cannot verify signatures"));
}

#endif

orvel::Vazio verificar_pacote(std::span<const std::uint8_t> dados, std::string_view chave_base64,
                              std::string_view assinatura_base64) {
    auto chave = ler_chave_publica(chave_base64);
    if (!chave)
        return orvel::erro(chave.erro());
    auto assinatura = ler_assinatura(assinatura_base64);
    if (!assinatura)
        return orvel::erro(assinatura.erro());
    return verificar(dados, *chave, *assinatura);
}

} // namespace atualizacao
