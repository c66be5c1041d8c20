#include "atualizacao/feed.hpp"

#include <nlohmann/json.hpp>

namespace atualizacao {

namespace {

using Json = nlohmann::json;

// Two or four ASCII digits at `pos` as a number; -1 when they are not digits.
int digitos(std::string_view s, std::size_t pos, std::size_t n) {
    if (pos + n > s.size())
        return -1;
    int valor = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        valor = valor * 10 + (s[i] - '0');
    }
    return valor;
}

bool bissexto(int ano) {
    return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
}

int dias_no_mes(int ano, int mes) {
    static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mes == 2 && bissexto(ano) ? 29 : dias[mes - 1];
}

// The text under `chave`: absent (or null, when `nulo_ausente`) gives nullptr; another type is an error.
orvel::Resultado<const std::string*> texto_opcional(const Json& objeto, const char* chave,
                                                    bool nulo_ausente) {
    const auto item = objeto.find(chave);
    if (item == objeto.end() || (nulo_ausente && item->is_null()))
        return static_cast<const std::string*>(nullptr);
    if (!item->is_string())
        return orvel::erro(std::string("\"") + chave + "\" is not a string");
    return &item->get_ref<const std::string&>();
}

orvel::Resultado<Lancamento> entrada(const Json& objeto, const char* onde) {
    if (!objeto.is_object())
        return orvel::erro(std::string(onde) + " is not an object");
    auto url = texto_opcional(objeto, "url", false);
    auto assinatura = texto_opcional(objeto, "signature", false);
    if (!url || !assinatura)
        return orvel::erro(std::string(onde) + ": " + (!url ? url.erro() : assinatura.erro()));
    if (!*url || !*assinatura)
        return orvel::erro(std::string(onde) + " lacks \"url\" or \"signature\"");
    return Lancamento{.url = **url, .assinatura = **assinatura};
}

} // namespace

bool data_rfc3339(std::string_view s) {
    // full-date
    const int ano = digitos(s, 0, 4), mes = digitos(s, 5, 2), dia = digitos(s, 8, 2);
    if (ano < 0 || mes < 1 || mes > 12 || dia < 1 || s[4] != '-' || s[7] != '-' ||
        dia > dias_no_mes(ano, mes))
        return false;
    if (s.size() < 11 || (s[10] != 'T' && s[10] != 't'))
        return false;
    // partial-time
    const int hora = digitos(s, 11, 2), minuto = digitos(s, 14, 2), segundo = digitos(s, 17, 2);
    if (hora < 0 || hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 60 || s[13] != ':' ||
        s[16] != ':')
        return false;
    std::size_t pos = 19;
    if (pos < s.size() && s[pos] == '.') {
        const std::size_t inicio = ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
            ++pos;
        if (pos == inicio)
            return false;
    }
    // time-offset
    if (pos >= s.size())
        return false;
    if (s[pos] == 'Z' || s[pos] == 'z')
        return pos + 1 == s.size();
    if (s[pos] != '+' && s[pos] != '-')
        return false;
    const int oh = digitos(s, pos + 1, 2), om = digitos(s, pos + 4, 2);
    return oh >= 0 && oh <= 23 && om >= 0 && om <= 59 && s[pos + 3] == ':' && pos + 6 == s.size();
}

orvel::Resultado<Lancamento> ler_feed(std::string_view corpo) {
    const Json feed = Json::parse(corpo.begin(), corpo.end(), nullptr, false);
    if (feed.is_discarded() || !feed.is_object())
        return orvel::erro(std::string("the feed is not a JSON object"));

    const auto chave_versao = feed.contains("version") ? "version" : "name";
    auto versao_texto = texto_opcional(feed, chave_versao, false);
    if (!versao_texto)
        return orvel::erro(versao_texto.erro());
    if (!*versao_texto)
        return orvel::erro(std::string("the feed has no \"version\""));
    auto versao = ler_versao(**versao_texto);
    if (!versao)
        return orvel::erro("\"" + **versao_texto + "\" is not a semantic version");

    if (auto notas = texto_opcional(feed, "notes", true); !notas)
        return orvel::erro(notas.erro());
    auto data = texto_opcional(feed, "pub_date", true);
    if (!data)
        return orvel::erro(data.erro());
    if (*data && !data_rfc3339(**data))
        return orvel::erro("\"pub_date\" is not an RFC 3339 date and time: " + **data);

    Lancamento escolhido;
    if (const auto plataformas = feed.find("platforms"); plataformas != feed.end()) {
        if (!plataformas->is_object())
            return orvel::erro(std::string("\"platforms\" is not an object"));
        for (const auto& [chave, valor] : plataformas->items())
            if (auto lida = entrada(valor, "a platform entry"); !lida)
                return orvel::erro(lida.erro());
        const std::string base = std::string(alvo_plataforma) + '-' + std::string(arquitetura_plataforma);
        auto achada = plataformas->find(base + '-' + std::string(tipo_instalador));
        if (achada == plataformas->end())
            achada = plataformas->find(base);
        if (achada == plataformas->end())
            return orvel::erro("\"platforms\" has no entry for " + base);
        escolhido = entrada(*achada, "the platform entry").valor();
    } else {
        auto lida = entrada(feed, "the feed");
        if (!lida)
            return orvel::erro(lida.erro());
        escolhido = std::move(lida).valor();
    }
    escolhido.versao = std::move(*versao);
    return escolhido;
}

} // namespace atualizacao
