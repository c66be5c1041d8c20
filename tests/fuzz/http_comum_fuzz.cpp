// The HTTP clients' shared rules on arbitrary input: a head of header lines as the server sends it (split
// line by line as libcurl hands it over, and whole as WinHTTP gives it), the status that counts as a
// redirect, and whether a redirect hop may be followed. Never crash; every field is a trimmed name without a
// colon or line break and its trimmed value; no hop goes over the limit, from https down to http, or to http
// when only https is allowed.
#include "apoio_fuzz.hpp"
#include "sistema/http_comum.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

namespace hc = sistema::http_comum;

using apoio_fuzz::conferir;

bool branco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool aparado(std::string_view texto) {
    return texto.empty() || (!branco(texto.front()) && !branco(texto.back()));
}

void conferir_campo(const std::pair<std::string, std::string>& campo) {
    conferir(campo.first.find(':') == std::string::npos);
    conferir(campo.first.find('\n') == std::string::npos && campo.second.find('\n') == std::string::npos);
    conferir(aparado(campo.first) && aparado(campo.second));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);

    // Each line with its line break, as libcurl gives them; the whole head, as WinHTTP gives it, holds the
    // same fields as its lines after the status line.
    sistema::CabecalhosHttp por_linha;
    for (std::size_t inicio = 0; inicio < texto.size();) {
        const std::size_t fim = texto.find('\n', inicio);
        const std::string_view linha =
            texto.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio + 1);
        if (auto campo = hc::campo_de_cabecalho(linha)) {
            conferir_campo(*campo);
            const auto dois_pontos = linha.find(':');
            conferir(campo->first == hc::aparado(linha.substr(0, dois_pontos)));
            conferir(campo->second == hc::aparado(linha.substr(dois_pontos + 1)));
            if (inicio > 0)
                por_linha.push_back(std::move(*campo));
        } else {
            conferir(linha.find(':') == std::string_view::npos);
        }
        if (fim == std::string_view::npos)
            break;
        inicio = fim + 1;
    }
    conferir(hc::campos_do_cabecalho(texto) == por_linha);

    // A status and a hop from the first bytes.
    if (tamanho >= 4) {
        const long status = static_cast<long>(dados[0] | (dados[1] << 8)) - 1000;
        const bool redirecionamento =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        conferir(hc::e_redirecionamento(status) == redirecionamento);

        sistema::OpcoesHttp opcoes;
        opcoes.max_redirecionamentos = dados[2] % 32 - 2;
        opcoes.somente_https = dados[3] & 1;
        const int saltos = dados[3] >> 3;
        const bool de_https = dados[3] & 2, para_https = dados[3] & 4;
        const bool permitido = hc::salto_permitido(opcoes, saltos, de_https, para_https);
        if (permitido) {
            conferir(saltos < opcoes.max_redirecionamentos);
            conferir(para_https || (!de_https && !opcoes.somente_https));
        } else {
            conferir(saltos >= opcoes.max_redirecionamentos || (de_https && !para_https) ||
                     (opcoes.somente_https && !para_https));
        }
    }
    return 0;
}
