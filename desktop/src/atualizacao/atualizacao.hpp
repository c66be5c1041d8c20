// The launcher's self-update: once per start, the task `atualizar_launcher` asks the self-updater whether
// the update feed names a newer version; when it does, it downloads the package, reports the download in
// the record `comandos::Atualizacao`, has the minisign signature verified and hands the installer to
// Windows, and the launcher ends. Every failure ends the task silently and the launcher goes on running.
#pragma once

#include "casca/aplicacao.hpp"
#include "casca/guardado.hpp"
#include "comandos.hpp"
#include "resultado.hpp"
#include "sistema/http.hpp"
#include "sistema/iniciador_shell.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace atualizacao {

using Registro = casca::Guardado<comandos::Atualizacao>;

// Replaces `fase`, `baixado` and `total` under the record's lock; `versao` is never touched.
void definir_progresso_atualizacao(Registro& registro, std::string_view fase, std::uint64_t baixado,
                                   std::uint64_t total);

// The self-updater's settings: the configuration's "updater" entry and the running version.
struct ConfiguracaoAtualizador {
    std::vector<std::string> enderecos; // feed addresses ("endpoints"), https only
    std::string chave_publica;          // "pubkey": Base64 of a minisign public-key file
    std::string versao_atual;           // the configuration's version
};

// Reads {"endpoints": [...], "pubkey": "..."}. A missing key is left empty (an empty key refuses every
// package later on); anything of the wrong type is an error.
orvel::Resultado<ConfiguracaoAtualizador> ler_entrada(const nlohmann::ordered_json& entrada,
                                                      std::string versao_atual);

// The largest update package accepted, in bytes: far above any launcher installer (a few MiB), and a bound
// on the memory that the download may take, since the package is held whole until its signature is checked.
inline constexpr std::uint64_t tamanho_maximo_pacote = std::uint64_t{512} << 20;

// What the self-updater reaches the system through; tests supply their own.
struct Servicos {
    std::shared_ptr<sistema::ClienteHttp> http; // made with OpcoesHttp::somente_https
    const sistema::IniciadorShell* shell = nullptr;
    std::filesystem::path pasta_temporaria; // the user's temporary folder
    std::vector<std::string> argumentos;    // the launcher's own arguments after its path
    std::optional<std::filesystem::path> msiexec;
    std::function<void(int)> sair; // ends the process with this code; does not return in the program
    std::uint64_t tamanho_maximo = tamanho_maximo_pacote; // larger packages are refused
};

// An update that the feed names: the version in its normal form, the package address and its signature.
struct Encontrada {
    std::string versao;
    std::string url;
    std::string assinatura;
};

// The Content-Length of a response: a decimal number with an optional leading "+"; nothing when absent,
// malformed or above 64 bits.
std::optional<std::uint64_t> tamanho_declarado(const sistema::CabecalhosHttp& cabecalhos);

// True for an absolute "https://" address with a host.
bool endereco_https(std::string_view url);

class Atualizador {
public:
    // Fails when there is no feed address, an address is not https, or the running version does not parse.
    static orvel::Resultado<Atualizador> criar(ConfiguracaoAtualizador configuracao, Servicos servicos);

    // The feed, asked with "Accept: application/json": nothing for 204 or a version that is not newer than
    // the running one; an error when no address gives an answer or the feed is unusable.
    orvel::Resultado<std::optional<Encontrada>> verificar() const;

    // The package, asked with "Accept: application/octet-stream" and collected in memory. `ao_pedaco` gets
    // each chunk's length and the declared size before the chunk is stored; `ao_fim` runs after the last.
    // A package larger than `Servicos::tamanho_maximo` is refused: at once when its Content-Length says so,
    // else as soon as the chunks received pass it.
    using AoPedaco = std::function<void(std::size_t tamanho, std::optional<std::uint64_t> total)>;
    orvel::Resultado<std::vector<std::uint8_t>> baixar(const Encontrada& atualizacao,
                                                       const AoPedaco& ao_pedaco,
                                                       const std::function<void()>& ao_fim) const;

    // The package's minisign signature against the configured public key.
    orvel::Vazio conferir(std::span<const std::uint8_t> pacote, const Encontrada& atualizacao) const;

    // Hands the installer to Windows and, once accepted, ends the process with code 0. Returns success only
    // when the exit came back (never in the program).
    orvel::Vazio instalar(std::span<const std::uint8_t> pacote) const;

private:
    Atualizador(ConfiguracaoAtualizador configuracao, Servicos servicos);
    ConfiguracaoAtualizador configuracao_;
    Servicos servicos_;
};

// The task, given its self-updater. `reiniciar` runs only when the hand-over came back without ending the
// process.
void atualizar_launcher(Registro& registro, const Atualizador& atualizador,
                        const std::function<void()>& reiniciar = {});

// The self-updater of this program: the configuration's entry, HTTPS only, the system's shell, temporary
// folder and arguments, and a process exit.
orvel::Resultado<Atualizador> atualizador_do_sistema(const nlohmann::ordered_json& entrada,
                                                     std::string versao_atual);

// The task as the start-up hook spawns it: the record and the "updater" entry come from the application.
void atualizar_launcher(casca::Aplicacao& aplicacao);

// The self-updater as a component of the application (registered after the link opener). It has nothing to
// start before the task runs: a configuration it cannot use only makes the task end at once.
std::unique_ptr<casca::Componente> componente_atualizador();

} // namespace atualizacao
