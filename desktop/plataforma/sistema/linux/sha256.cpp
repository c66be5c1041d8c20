// SHA-256 through OpenSSL's EVP interface (which uses the processor's SHA instructions where there are any).
#include "sistema/sha256.hpp"

#include <cstdio>
#include <cstdlib>
#include <openssl/evp.h>

namespace sistema {

struct Sha256::Estado {
    struct Libera {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, Libera> contexto{EVP_MD_CTX_new()};
};

namespace {
[[noreturn]] void falha_fatal(const char* onde) {
    // Only an exhausted or broken crypto library gets here: nothing sensible can go on.
    std::fprintf(stderr, "sha256: %s falhou\n", onde);
    std::abort();
}
} // namespace

Sha256::Sha256() : estado_(std::make_unique<Estado>()) {
    if (!estado_->contexto || EVP_DigestInit_ex(estado_->contexto.get(), EVP_sha256(), nullptr) != 1)
        falha_fatal("EVP_DigestInit_ex");
}

Sha256::~Sha256() = default;

void Sha256::atualizar(std::span<const unsigned char> bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(estado_->contexto.get(), bytes.data(), bytes.size()) != 1)
        falha_fatal("EVP_DigestUpdate");
}

std::string Sha256::finalizar_hex() {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (EVP_DigestFinal_ex(estado_->contexto.get(), resumo, &tamanho) != 1)
        falha_fatal("EVP_DigestFinal_ex");
    static constexpr char digitos[] = "0123456789abcdef";
    std::string texto;
    texto.reserve(tamanho * 2);
    for (unsigned int i = 0; i < tamanho; ++i) {
        texto.push_back(digitos[resumo[i] >> 4]);
        texto.push_back(digitos[resumo[i] & 0x0f]);
    }
    return texto;
}

} // namespace sistema
