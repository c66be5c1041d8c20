// The setup program's log: "orvel-rp-setup.log" directly in the user's temporary folder, UTF-8, one
// "[seconds since 1970] message\n" per call, appended and never truncated. Also the fatal-error hook, which
// writes the error to the log before the process is aborted.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace setup {

inline constexpr std::string_view nome_do_log = "orvel-rp-setup.log";

// Whole seconds since 1970-01-01 00:00 UTC; 0 for a clock that reads earlier.
std::uint64_t segundos_desde_1970(std::chrono::system_clock::time_point agora);

// "[{segundos}] {mensagem}\n"; the message unchanged (line breaks inside it stay).
std::string linha_de_log(std::uint64_t segundos, std::string_view mensagem);

// Appends one line to the log in `pasta`; every error is swallowed. Callable from any thread.
void registrar_log_em(const std::filesystem::path& pasta, std::string_view mensagem,
                      std::chrono::system_clock::time_point agora);

// Appends one line to the log in the user's temporary folder, stamped with the system clock.
void registrar_log(std::string_view mensagem);

// The messages of the log.
std::string mensagem_inicio(std::string_view versao, std::uint64_t bytes_pacote);
std::string mensagem_pagina_carregada(std::string_view endereco);
std::string mensagem_erro_capacidade(std::string_view erro);
std::string mensagem_erro_janela(std::string_view erro);
std::string mensagem_erro_abrir(std::string_view erro);

struct Posicao {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
struct Tamanho {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
};
// "janela pronta: visível {}, posição {}, tamanho {}"; a query that failed shows as "ausente".
std::string mensagem_janela_pronta(std::optional<bool> visivel, std::optional<Posicao> posicao,
                                   std::optional<Tamanho> tamanho);

// "file:line:column", then, when there is one, a line feed and the error's message.
std::string descrever_panico(const std::source_location& onde, std::string_view mensagem);

// The fatal-error hook: logs "pânico: {descricao}".
void registrar_panico(std::string_view descricao);

// Installs the hook for the whole process: the shell's fatal errors (casca::erro_fatal) and an exception
// that escapes any thread end up here; the default report to standard error is replaced, not chained.
void instalar_gancho_panico();

// A broken invariant: the shell's fatal error, which the hook logs (when installed) before the abort.
[[noreturn]] void falha_fatal(std::string_view mensagem,
                              std::source_location onde = std::source_location::current());

} // namespace setup
