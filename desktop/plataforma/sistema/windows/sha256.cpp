// SHA-256 through BCrypt (Windows CNG).
#include "sistema/sha256.hpp"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sistema {

namespace {
[[noreturn]] void falha_fatal(const char* onde) {
    // Only a broken system crypto provider gets here: nothing sensible can go on.
    std::fprintf(stderr, "sha256: %s falhou\n", onde);
    std::abort();
}
} // namespace

struct Sha256::Estado {
    BCRYPT_ALG_HANDLE algoritmo = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::vector<UCHAR> objeto;

    Estado() {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algoritmo, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            falha_fatal("BCryptOpenAlgorithmProvider");
        DWORD tamanho = 0;
        ULONG lidos = 0;
        if (!BCRYPT_SUCCESS(BCryptGetProperty(algoritmo, BCRYPT_OBJECT_LENGTH,
                                              reinterpret_cast<PUCHAR>(&tamanho), sizeof tamanho, &lidos, 0)))
            falha_fatal("BCryptGetProperty");
        objeto.resize(tamanho);
        if (!BCRYPT_SUCCESS(BCryptCreateHash(algoritmo, &hash, objeto.data(),
                                             static_cast<ULONG>(objeto.size()), nullptr, 0, 0)))
            falha_fatal("BCryptCreateHash");
    }
    ~Estado() {
        if (hash)
            BCryptDestroyHash(hash);
        if (algoritmo)
            BCryptCloseAlgorithmProvider(algoritmo, 0);
    }
    Estado(const Estado&) = delete;
    Estado& operator=(const Estado&) = delete;
};

Sha256::Sha256() : estado_(std::make_unique<Estado>()) {}

Sha256::~Sha256() = default;

void Sha256::atualizar(std::span<const unsigned char> bytes) {
    // BCryptHashData takes a 32-bit length: feed larger spans in parts.
    while (!bytes.empty()) {
        auto parte = bytes.first(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!BCRYPT_SUCCESS(BCryptHashData(estado_->hash, const_cast<PUCHAR>(parte.data()),
                                           static_cast<ULONG>(parte.size()), 0)))
            falha_fatal("BCryptHashData");
        bytes = bytes.subspan(parte.size());
    }
}

std::string Sha256::finalizar_hex() {
    UCHAR resumo[32];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(estado_->hash, resumo, sizeof resumo, 0)))
        falha_fatal("BCryptFinishHash");
    static constexpr char digitos[] = "0123456789abcdef";
    std::string texto;
    texto.reserve(64);
    for (UCHAR byte : resumo) {
        texto.push_back(digitos[byte >> 4]);
        texto.push_back(digitos[byte & 0x0f]);
    }
    return texto;
}

} // namespace sistema
