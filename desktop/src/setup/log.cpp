#include "setup/log.hpp"

#include "casca/aplicacao.hpp"
#include "setup/arquivos.hpp"

#include <cstdlib>
#include <exception>

namespace setup {

namespace {

std::string ou_ausente(bool presente, std::string texto) {
    return presente ? std::move(texto) : "ausente";
}

[[noreturn]] void ao_terminar() {
    std::string mensagem = "std::terminate";
    if (auto excecao = std::current_exception()) {
        try {
            std::rethrow_exception(excecao);
        } catch (const std::exception& e) {
            mensagem = e.what();
        } catch (...) {
            mensagem = "exceção desconhecida";
        }
    }
    registrar_panico(descrever_panico(std::source_location::current(), mensagem));
    std::abort();
}

} // namespace

std::uint64_t segundos_desde_1970(std::chrono::system_clock::time_point agora) {
    const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(agora.time_since_epoch()).count();
    return segundos < 0 ? 0 : static_cast<std::uint64_t>(segundos);
}

std::string linha_de_log(std::uint64_t segundos, std::string_view mensagem) {
    std::string linha = "[" + std::to_string(segundos) + "] ";
    linha += mensagem;
    linha += '\n';
    return linha;
}

void registrar_log_em(const std::filesystem::path& pasta, std::string_view mensagem,
                      std::chrono::system_clock::time_point agora) {
    try {
        anexar_ao_arquivo(pasta / nome_do_log, linha_de_log(segundos_desde_1970(agora), mensagem));
    } catch (...) {
        // The log never fails its caller.
    }
}

void registrar_log(std::string_view mensagem) {
    try {
        registrar_log_em(pasta_temporaria(), mensagem, std::chrono::system_clock::now());
    } catch (...) {
    }
}

std::string mensagem_inicio(std::string_view versao, std::uint64_t bytes_pacote) {
    return "iniciando o instalador " + std::string(versao) +
           " (NSIS embutido: " + std::to_string(bytes_pacote) + " bytes)";
}

std::string mensagem_pagina_carregada(std::string_view endereco) {
    return "página carregada: " + std::string(endereco);
}

std::string mensagem_erro_capacidade(std::string_view erro) {
    return "ERRO na capability do instalador: " + std::string(erro);
}

std::string mensagem_erro_janela(std::string_view erro) {
    return "ERRO ao criar a janela do instalador: " + std::string(erro);
}

std::string mensagem_erro_abrir(std::string_view erro) {
    return "erro ao abrir: " + std::string(erro);
}

std::string mensagem_janela_pronta(std::optional<bool> visivel, std::optional<Posicao> posicao,
                                   std::optional<Tamanho> tamanho) {
    std::string texto = "janela pronta: visível ";
    texto += ou_ausente(visivel.has_value(), visivel.value_or(false) ? "true" : "false");
    texto += ", posição ";
    texto +=
        ou_ausente(posicao.has_value(),
                   posicao ? "(" + std::to_string(posicao->x) + ", " + std::to_string(posicao->y) + ")" : "");
    texto += ", tamanho ";
    texto +=
        ou_ausente(tamanho.has_value(),
                   tamanho ? std::to_string(tamanho->largura) + "x" + std::to_string(tamanho->altura) : "");
    return texto;
}

std::string descrever_panico(const std::source_location& onde, std::string_view mensagem) {
    std::string texto = std::string(onde.file_name()) + ":" + std::to_string(onde.line()) + ":" +
                        std::to_string(onde.column());
    if (!mensagem.empty()) {
        texto += '\n';
        texto += mensagem;
    }
    return texto;
}

void registrar_panico(std::string_view descricao) {
    registrar_log("pânico: " + std::string(descricao));
}

void instalar_gancho_panico() {
    casca::definir_gancho_fatal([](std::string_view mensagem, const std::source_location& onde) {
        registrar_panico(descrever_panico(onde, mensagem));
    });
    std::set_terminate(ao_terminar);
}

void falha_fatal(std::string_view mensagem, std::source_location onde) {
    casca::erro_fatal(mensagem, onde);
}

} // namespace setup
