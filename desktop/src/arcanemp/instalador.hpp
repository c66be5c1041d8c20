// ArcaneMP installation: the install progress record, the package manifest, the
// resumable download with its digest check, the extraction into a staging folder and the swap into place.
#pragma once

#include "arcanemp/pasta_dados.hpp"
#include "casca/guardado.hpp"
#include "resultado.hpp"
#include "sistema/ambiente.hpp"
#include "sistema/arquivos.hpp"
#include "sistema/http.hpp"
#include "sistema/processos.hpp"
#include "sistema/tarefas.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace instalador {

// The install progress: `fase` is "", "preparando", "baixando", "conferindo", "extraindo" or "abrindo";
// idle is "", 0, 0. Kept inside casca::Guardado (its own mutex) under the shell's management.
struct Estado {
    std::string fase;
    std::uint64_t baixado = 0;
    std::uint64_t total = 0;
};
using Progresso = casca::Guardado<Estado>;

// The package manifest served at "<portal>/launcher/arcanemp.json".
struct Manifesto {
    std::string versao;
    std::string arquivo;
    std::uint64_t tamanho = 0;
    std::string sha256;
    std::string url;
};

// Largest manifest body read, and deepest nesting of the values the reader skips.
inline constexpr std::size_t tamanho_maximo_manifesto = 1 << 20;
inline constexpr int profundidade_maxima_manifesto = 64;

// Reads a manifest document: an object holding each of the five keys exactly once (other keys skipped,
// whatever their values), or an array of exactly the five values in the order versao, arquivo, tamanho,
// sha256, url; `tamanho` a non-negative integer without fraction or exponent. Only blanks, tabs, line feeds
// and carriage returns around the value. Nothing when the text is not such a document.
std::optional<Manifesto> ler_manifesto(std::string_view texto);

// The manifest's checks in their order (versao, arquivo, url, tamanho, length then digits of sha256); true
// when every one holds. Afterwards every path and address built from it holds only letters, digits, ".",
// "-" and "/".
bool manifesto_valido(const Manifesto& manifesto);

// The tar member filter of a package: the file name without its ".zip" endings, then "/client".
std::string membro_cliente(std::string_view arquivo);

// Sets `fase` to "extraindo" and nothing else.
void marcar_fase_extraindo(Progresso& estado);

// Downloads the package into the partial file, resuming it with a Range request when it is shorter than
// `tamanho`: 200 truncates and starts over, 206 (after a Range) appends. Success when the file ends holding
// exactly `tamanho` bytes. Reports "baixando" and the byte count in the record.
orvel::Vazio baixar_pacote(sistema::ClienteHttp& cliente, std::string_view url,
                           const std::filesystem::path& parcial, std::uint64_t tamanho, Progresso& estado);

// The SHA-256 of a file as 64 lower-case hex digits, read in 1 MiB pieces; the input/output error otherwise.
// Blocking: run it on the blocking pool.
orvel::Resultado<std::string> calcular_sha256(const std::filesystem::path& arquivo);

// The tar program: "<SystemRoot>\System32\tar.exe" on Windows (never looked up in the current folder), the
// same program (bsdtar) from /usr/bin elsewhere. Nothing when it cannot be named.
std::optional<std::filesystem::path> programa_tar(const sistema::Ambiente& ambiente);

// Blocking: extracts the entries below `membro` of the package into `destino` ("-xf", package, "-C",
// destination, "--strip-components", "2", member). Before, the package's listing is checked: an entry with
// an absolute path, a drive or stream name (":"), a ".." component, or a link refuses the whole package;
// afterwards the destination must hold no link. True when all of it succeeded.
bool extrair_pacote(const sistema::Processos& processos, const sistema::Arquivos& arquivos,
                    const std::filesystem::path& tar, const std::filesystem::path& pacote,
                    const std::string& membro, const std::filesystem::path& destino);

// Renames a folder; an error code when it could not.
using Renomear = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;
std::error_code renomear_no_sistema(const std::filesystem::path& de, const std::filesystem::path& para);

// Puts the staging folder `novo` in place of the client folder `cliente`. The old client is first renamed
// aside to `antigo`; when the new one cannot be moved in, the old one is moved back, so that a client that
// cannot be replaced (files in use, no rights) stays whole. The old one is removed only once the new one is
// in place. True when `novo` is now `cliente`.
bool colocar_cliente(const std::filesystem::path& novo, const std::filesystem::path& cliente,
                     const std::filesystem::path& antigo, const Renomear& renomear = renomear_no_sistema);

// Removes a folder with everything in it, clearing read-only marks that stand in the way; errors ignored.
void remover_tudo(const std::filesystem::path& caminho);

// What an install uses of the world; `servicos_do_sistema` gives the real ones.
struct Servicos {
    std::string portal_url; // without a trailing "/"
    std::function<std::unique_ptr<sistema::ClienteHttp>(sistema::OpcoesHttp)> criar_cliente;
    const sistema::Ambiente* ambiente = nullptr;
    const sistema::Processos* processos = nullptr;
    const sistema::Arquivos* arquivos = nullptr;
    sistema::Tarefas* tarefas = nullptr;
    std::optional<std::filesystem::path> tar; // the tar program; from `programa_tar` when absent
    // The shortcut step after the client is in place (its answer is ignored) and the start of the client.
    std::function<bool(const std::filesystem::path&)> atalho_apos_instalar;
    std::function<bool(const std::filesystem::path&)> abrir_programa;
};
Servicos servicos_do_sistema();

// The install body: every step from the data folder to starting the client; one status word ("aberto",
// "sem_pacote", "erro_rede", "erro_conferencia", "erro_extrair" or "erro").
std::string baixar_e_instalar(const Servicos& servicos, Progresso& estado);

// The command body: "ocupado" when an install runs; else "preparando", the install body, the idle record
// again, and the body's word.
std::string instalar_arcanemp(const Servicos& servicos, Progresso& estado);

} // namespace instalador
