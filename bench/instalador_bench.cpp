// The ArcaneMP install's pieces, timed one by one; bench/instalador.sh runs them beside curl, sha256sum and
// bsdtar. Run by hand only.
//
//   instalador_bench baixar <url> <file> <size>     download with baixar_pacote (the file is started over)
//   instalador_bench sha256 <file>                 calcular_sha256 (1 MiB reads)
//   instalador_bench instalar <portal> <localappdata>
//       one whole install with the real services (the shortcut and the start of the client left out);
//       prints the word, the time and the package bytes received over the network
#include "arcanemp/instalador.hpp"
#include "sistema/ambiente.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

// Seconds as a fraction, on the steady clock, so a change to the wall clock does not affect the
// interval.
double segundos_desde(Relogio::time_point inicio) {
    return std::chrono::duration<double>(Relogio::now() - inicio).count();
}

// Decimal megabytes: 50000000 bytes in 2 s prints 25.0 MB/s. A zero time prints 0.0 rather than
// dividing.
void taxa(const char* o_que, std::uint64_t bytes, double segundos) {
    std::printf("%s: %llu bytes in %.3f s = %.1f MB/s\n", o_que, static_cast<unsigned long long>(bytes),
                segundos, segundos > 0 ? bytes / segundos / 1e6 : 0.0);
}

// Counts the body bytes of package requests (the manifest is left out).
class ClienteContador final : public sistema::ClienteHttp {
public:
    // Wraps the real client. contagem is held by reference, so the counter must outlive this
    // object; in instalar() it is a local that does.
    ClienteContador(std::unique_ptr<sistema::ClienteHttp> real, std::uint64_t& contagem)
        : real_(std::move(real)), contagem_(contagem) {}
    orvel::Resultado<void, sistema::FalhaHttp>
    obter(std::string_view url, const sistema::CabecalhosHttp& cabecalhos,
          const std::function<bool(const sistema::RespostaHttp&)>& ao_status,
          const std::function<bool(std::span<const char>)>& ao_pedaco) override {
        // Decided once per request from the URL's ending, so the manifest and any other request
        // that does not end in .zip are not counted.
        const bool pacote = url.ends_with(".zip");
        // Counts each chunk and then passes it on, returning whatever the caller's chunk callback
        // returns.
        return real_->obter(url, cabecalhos, ao_status, [&](std::span<const char> pedaco) {
            if (pacote)
                contagem_ += pedaco.size();
            return ao_pedaco(pedaco);
        });
    }

private:
    std::unique_ptr<sistema::ClienteHttp> real_;
    std::uint64_t& contagem_;
};

// Gives LOCALAPPDATA the chosen folder both as a path and as text; every other name goes to the
// system environment.
struct AmbienteComLocal final : sistema::Ambiente {
    fs::path local;
    std::optional<fs::path> caminho(std::string_view nome) const override {
        if (nome == "LOCALAPPDATA")
            return local;
        return sistema::ambiente_do_sistema().caminho(nome);
    }
    std::optional<std::string> texto(std::string_view nome) const override {
        if (nome == "LOCALAPPDATA")
            return local.string();
        return sistema::ambiente_do_sistema().texto(nome);
    }
};

int baixar(const std::string& url, const fs::path& destino, std::uint64_t tamanho) {
    std::error_code erro;
    // The old file is removed first, with any error ignored, so the download always starts from
    // zero.
    fs::remove(destino, erro);
    auto cliente = sistema::criar_cliente_http({.agente = "OrvelRP-Launcher"});
    instalador::Progresso estado;
    const auto inicio = Relogio::now();
    auto r = instalador::baixar_pacote(*cliente, url, destino, tamanho, estado);
    const double s = segundos_desde(inicio);
    if (!r) {
        std::printf("download failed: %s\n", r.erro().c_str());
        return 1;
    }
    // The rate uses the size given on the command line, not a count of the bytes written.
    taxa("baixar_pacote", tamanho, s);
    return 0;
}

int sha256(const fs::path& arquivo) {
    const auto inicio = Relogio::now();
    auto r = instalador::calcular_sha256(arquivo);
    const double s = segundos_desde(inicio);
    if (!r) {
        std::printf("digest failed: %s\n", r.erro().c_str());
        return 1;
    }
    std::printf("%s\n", r->c_str());
    // The rate uses the file's size on disk.
    taxa("calcular_sha256", fs::file_size(arquivo), s);
    return 0;
}

int instalar(const std::string& portal, const fs::path& local) {
    AmbienteComLocal ambiente;
    ambiente.local = local;
    std::uint64_t recebidos = 0;
    auto servicos = instalador::servicos_do_sistema();
    servicos.portal_url = portal;
    servicos.ambiente = &ambiente;
    // Every client the install creates is wrapped, so package bytes from all of them add into
    // recebidos.
    servicos.criar_cliente = [&](sistema::OpcoesHttp opcoes) -> std::unique_ptr<sistema::ClienteHttp> {
        return std::make_unique<ClienteContador>(sistema::criar_cliente_http(std::move(opcoes)), recebidos);
    };
    // The shortcut and the start of the client are replaced by steps that do nothing and report
    // success.
    servicos.atalho_apos_instalar = [](const fs::path&) {
        return true;
    };
    servicos.abrir_programa = [](const fs::path&) {
        return true;
    };
    instalador::Progresso estado;
    const auto inicio = Relogio::now();
    const std::string palavra = instalador::instalar_arcanemp(servicos, estado);
    const double s = segundos_desde(inicio);
    // The result word is printed whatever it is, and the mode returns 0 in every case.
    std::printf("instalar_arcanemp: %s in %.3f s; package bytes received: %llu\n", palavra.c_str(), s,
                static_cast<unsigned long long>(recebidos));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string modo = argc > 1 ? argv[1] : "";
    // Each mode needs its exact argument count. A size that is not a number parses as 0.
    if (modo == "baixar" && argc == 5)
        return baixar(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
    if (modo == "sha256" && argc == 3)
        return sha256(argv[2]);
    if (modo == "instalar" && argc == 4)
        return instalar(argv[2], argv[3]);
    std::fprintf(stderr, "usage: instalador_bench baixar <url> <file> <size> | sha256 <file> | "
                         "instalar <portal> <localappdata>\n");
    return 2;
}
