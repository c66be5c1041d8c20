/*
 * Redirect tests, the hop rule and header-line splitting shared by the HTTP clients; each function
 * is pure and keeps no state.
 */
#include "sistema/http_comum.hpp"

namespace sistema::http_comum {

bool e_redirecionamento(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool salto_permitido(const OpcoesHttp& opcoes, int saltos, bool de_https, bool para_https) {
    // Example with a limit of 10: at saltos 9 the next hop (10) is allowed, and at saltos 10 it is
    // refused. A limit of 0 refuses every redirect.
    if (saltos + 1 > opcoes.max_redirecionamentos)
        return false;
    if (de_https && !para_https)
        return false;
    // https to https is always allowed within the count, while http to http is allowed only when
    // the client is not limited to https.
    return para_https || !opcoes.somente_https;
}

std::string aparado(std::string_view texto) {
    auto branco = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (!texto.empty() && branco(texto.front()))
        texto.remove_prefix(1);
    while (!texto.empty() && branco(texto.back()))
        texto.remove_suffix(1);
    return std::string(texto);
}

std::optional<std::pair<std::string, std::string>> campo_de_cabecalho(std::string_view linha) {
    auto dois_pontos = linha.find(':');
    if (dois_pontos == std::string_view::npos)
        return std::nullopt;
    return std::pair{aparado(linha.substr(0, dois_pontos)), aparado(linha.substr(dois_pontos + 1))};
}

CabecalhosHttp campos_do_cabecalho(std::string_view cabecalho) {
    CabecalhosHttp lista;
    size_t inicio = cabecalho.find('\n'); // skip the status line
    // The loop stops when the last newline is the final character, so a head without a newline
    // gives an empty list.
    while (inicio != std::string_view::npos && inicio + 1 < cabecalho.size()) {
        size_t fim = cabecalho.find('\n', inicio + 1);
        // Example: "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" yields the line "A: b\r", trimmed to ("A",
        // "b"). The blank "\r" line has no colon and is skipped.
        std::string_view linha = cabecalho.substr(
            inicio + 1, (fim == std::string_view::npos ? cabecalho.size() : fim) - inicio - 1);
        if (auto campo = campo_de_cabecalho(linha))
            lista.push_back(std::move(*campo));
        inicio = fim;
    }
    return lista;
}

} // namespace sistema::http_comum
