// The package's SHA-256 digest.
#include "arcanemp/instalador.hpp"
#include "comum/arquivo.hpp"
#include "comum/unicode.hpp"
#include "sistema/sha256.hpp"

#include <vector>

namespace instalador {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t bloco_sha256 = 1 << 20;

} // namespace

orvel::Resultado<std::string> calcular_sha256(const fs::path& caminho) {
    try {
        auto entrada = arquivo::Arquivo::abrir(caminho, "rb");
        if (!entrada)
            return orvel::erro(std::string("não foi possível abrir ") + unicode::utf8_de_caminho(caminho));
        std::vector<unsigned char> buffer(bloco_sha256);
        sistema::Sha256 sha;
        for (;;) {
            const std::size_t lidos = entrada.ler(buffer);
            if (lidos == 0) {
                if (entrada.falhou())
                    return orvel::erro(std::string("falha ao ler ") + unicode::utf8_de_caminho(caminho));
                break;
            }
            sha.atualizar(std::span<const unsigned char>(buffer.data(), lidos));
        }
        entrada.fechar();
        return sha.finalizar_hex();
    } catch (const std::exception& e) {
        return orvel::erro(std::string(e.what()));
    }
}

} // namespace instalador
