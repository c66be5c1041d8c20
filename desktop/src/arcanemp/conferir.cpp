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

// The read buffer, allocated once per computation, and the pieces it is read in.
constexpr std::size_t bloco_sha256 = 1 << 20;
constexpr std::size_t pedacos_sha256 = 4;
constexpr std::size_t pedaco_sha256 = bloco_sha256 / pedacos_sha256;

// Reads the file on a thread of its own, one piece of the buffer after the other, while the caller hashes
// the pieces already read. Reading a file copies it out of the system's file cache, which takes a good part
// of the time that hashing does; done one after the other, the two add up, side by side they overlap.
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
        lidos_.fill(vazio);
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
        sinal_.notify_all();
        if (leitor_.joinable())
            leitor_.join();
    }

    LeituraAntecipada(const LeituraAntecipada&) = delete;
    LeituraAntecipada& operator=(const LeituraAntecipada&) = delete;

    // The next piece, in the order of the file; the previous one is given back first.
    Pedaco proximo() {
        if (!leitor_.joinable()) {
            const std::size_t n = entrada_.ler(parte(0));
            return {parte(0).first(n), n == 0 && !entrada_.falhou(), n == 0 && entrada_.falhou()};
        }
        std::unique_lock trava(trava_);
        if (entregue_) {
            lidos_[proximo_] = vazio;
            proximo_ = (proximo_ + 1) % pedacos_sha256;
            sinal_.notify_all();
        }
        sinal_.wait(trava, [&] { return lidos_[proximo_] != vazio; });
        entregue_ = true;
        const std::size_t n = lidos_[proximo_];
        if (n == falha)
            return {{}, false, true};
        return {parte(proximo_).first(n), n == 0, false};
    }

private:
    static constexpr std::size_t vazio = static_cast<std::size_t>(-1);
    static constexpr std::size_t falha = static_cast<std::size_t>(-2);

    std::span<unsigned char> parte(std::size_t i) const {
        return buffer_.subspan(i * pedaco_sha256, pedaco_sha256);
    }

    void ler() {
        for (std::size_t i = 0;; i = (i + 1) % pedacos_sha256) {
            {
                std::unique_lock trava(trava_);
                sinal_.wait(trava, [&] { return parar_ || lidos_[i] == vazio; });
                if (parar_)
                    return;
            }
            std::size_t n = entrada_.ler(parte(i)); // outside the lock: this is what overlaps the hashing
            const bool acabou = n == 0;
            if (acabou && entrada_.falhou())
                n = falha;
            {
                std::lock_guard trava(trava_);
                lidos_[i] = n;
            }
            sinal_.notify_all();
            if (acabou)
                return;
        }
    }

    arquivo::Arquivo& entrada_;
    std::span<unsigned char> buffer_;
    std::mutex trava_;
    std::condition_variable sinal_;
    std::array<std::size_t, pedacos_sha256> lidos_{}; // bytes read into each piece, or `vazio` / `falha`
    std::size_t proximo_ = 0;                         // the piece the caller takes next
    bool entregue_ = false;                           // the caller holds piece `proximo_`
    bool parar_ = false;
    std::thread leitor_; // last: started once everything above is ready
};

} // namespace

orvel::Resultado<std::string> calcular_sha256(const fs::path& caminho) {
    try {
        auto entrada = arquivo::Arquivo::abrir(caminho, "rb");
        if (!entrada)
            return orvel::erro(std::string("não foi possível abrir ") + unicode::utf8_de_caminho(caminho));
        std::vector<unsigned char> buffer(bloco_sha256);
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
