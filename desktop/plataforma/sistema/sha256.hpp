// SHA-256 (FIPS 180-4): OpenSSL's EVP on Linux, BCrypt on Windows.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace sistema {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void atualizar(std::span<const unsigned char> bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string finalizar_hex();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

} // namespace sistema
