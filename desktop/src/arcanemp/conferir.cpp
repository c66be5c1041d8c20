// The package's SHA-256 digest.
#include "arcanemp/instalador.hpp"
#include "comum/arquivo.hpp"
#include "comum/unicode.hpp"
#include "sistema/sha256.hpp"

#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace instalador {

namespace fs = std::filesystem;

namespace {

// The file is read 1 MiB at a time into a buffer of four such pieces, allocated once per computation.
constexpr std::size_t pedaco_sha256 = 1 << 20;
constexpr std::size_t pedacos_sha256 = 4;

// Reads the file on a thread of its own, one piece after the other, while the caller hashes the pieces
// already read. Reading a file copies it out of the system's file cache, which takes a good part of the time
// that hashing does; done one after the other, the two add up, side by side they overlap. The reader fills
// every free piece and then sleeps until half of them are free again, so that the two threads hand pieces
// over in batches rather than waking each other for every piece.
class LeituraAntecipada {
public:
    // A piece handed out: its bytes; `fim` at the end of the file, `falhou` on a read error.
    struct Pedaco {
        std::span<const unsigned char> bytes;
        bool fim = false;
        bool falhou = false;
    };

    LeituraAntecipada(arquivo::Arquivo& entrada, std::span<unsigned char> buffer)
        : entrada_(entrada), buffer_(buffer) {
        try {
            leitor_ = std::thread([this] { ler(); });
        } catch (const std::system_error&) {
            // No thread to be had: the caller reads each piece itself.
        }
    }

    ~LeituraAntecipada() {
        {
            std::lock_guard trava(trava_);
            parar_ = true;
        }
        sinal_leitor_.notify_one();
        if (leitor_.joinable())
            leitor_.join();
    }

    LeituraAntecipada(const LeituraAntecipada&) = delete;
    LeituraAntecipada& operator=(const LeituraAntecipada&) = delete;

    // The next piece, in the order of the file; the one handed out before is given back first.
    Pedaco proximo() {
        if (!leitor_.joinable()) {
            const std::size_t n = entrada_.ler(parte(0));
            return {parte(0).first(n), n == 0 && !entrada_.falhou(), n == 0 && entrada_.falhou()};
        }
        std::unique_lock trava(trava_);
        if (entregue_) {
            ++usados_;
            // Half the pieces free: time for the reader to fill them.
            if (lidos_ - usados_ <= pedacos_sha256 / 2)
                sinal_leitor_.notify_one();
        }
        sinal_consumidor_.wait(trava, [&] { return lidos_ > usados_; });
        entregue_ = true;
        const std::size_t i = usados_ % pedacos_sha256;
        if (tamanhos_[i] == falha)
            return {{}, false, true};
        return {parte(i).first(tamanhos_[i]), tamanhos_[i] == 0, false};
    }

private:
    static constexpr std::size_t falha = static_cast<std::size_t>(-1);

    std::span<unsigned char> parte(std::size_t i) const {
        return buffer_.subspan(i * pedaco_sha256, pedaco_sha256);
    }

    void ler() {
        for (std::size_t k = 0;; ++k) {
            {
                std::unique_lock trava(trava_);
                sinal_leitor_.wait(trava, [&] { return parar_ || k - usados_ < pedacos_sha256; });
                if (parar_)
                    return;
            }
            const std::size_t i = k % pedacos_sha256;
            std::size_t n = entrada_.ler(parte(i)); // outside the lock: this is what overlaps the hashing
            const bool acabou = n == 0;
            if (acabou && entrada_.falhou())
                n = falha;
            {
                std::lock_guard trava(trava_);
                tamanhos_[i] = n;
                lidos_ = k + 1;
            }
            sinal_consumidor_.notify_one();
            if (acabou)
                return;
        }
    }

    arquivo::Arquivo& entrada_;
    std::span<unsigned char> buffer_;
    std::mutex trava_;
    std::condition_variable sinal_leitor_;               // a piece is free again, or the reading must stop
    std::condition_variable sinal_consumidor_;           // a piece was read
    std::array<std::size_t, pedacos_sha256> tamanhos_{}; // bytes read into each piece, or `falha`
    std::size_t lidos_ = 0;                              // pieces read so far
    std::size_t usados_ = 0;                             // pieces given back by the caller
    bool entregue_ = false;                              // the caller holds piece `usados_`
    bool parar_ = false;
    std::thread leitor_; // last: started once everything above is ready
};

} // namespace

orvel::Resultado<std::string> calcular_sha256(const fs::path& caminho) {
    try {
        auto entrada = arquivo::Arquivo::abrir(caminho, "rb");
        if (!entrada)
            return orvel::erro(std::string("não foi possível abrir ") + unicode::utf8_de_caminho(caminho));
        std::vector<unsigned char> buffer(pedaco_sha256 * pedacos_sha256);
        sistema::Sha256 sha;
        {
            LeituraAntecipada leitura(entrada, buffer);
            for (;;) {
                const auto pedaco = leitura.proximo();
                if (pedaco.falhou)
                    return orvel::erro(std::string("falha ao ler ") + unicode::utf8_de_caminho(caminho));
                if (pedaco.fim)
                    break;
                sha.atualizar(pedaco.bytes);
            }
        }
        entrada.fechar();
        return sha.finalizar_hex();
    } catch (const std::exception& e) {
        return orvel::erro(std::string(e.what()));
    }
}

} // namespace instalador
