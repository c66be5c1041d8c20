// HTTP client over libcurl. Redirects are followed here rather than by libcurl, so that the status handed
// to the caller is always the final one and every hop passes the same checks (at most the configured
// number of hops, only http and https, never from https down to http). Proxies come from the environment
// (http_proxy, https_proxy, all_proxy, no_proxy), as libcurl reads them by default.
#include "sistema/http.hpp"

#include "sistema/http_comum.hpp"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <mutex>

namespace sistema {
namespace {

using Relogio = std::chrono::steady_clock;

struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct LiberaUrl {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Curl = std::unique_ptr<CURL, LiberaCurl>;
using ListaCurl = std::unique_ptr<curl_slist, LiberaLista>;
using UrlCurl = std::unique_ptr<CURLU, LiberaUrl>;

std::string minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

// The scheme of an absolute http or https address in lower case; nothing when it does not parse.
std::optional<std::string> esquema_de(const std::string& url) {
    UrlCurl u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* esquema = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &esquema, 0) != CURLUE_OK || !esquema)
        return std::nullopt;
    std::string texto = minusculas(esquema);
    curl_free(esquema);
    if (texto != "http" && texto != "https")
        return std::nullopt;
    return texto;
}

// The absolute address that a Location value leads to from `base` (relative references resolved).
std::optional<std::string> resolver(const std::string& base, const std::string& local) {
    UrlCurl u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, local.c_str(), CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK)
        return std::nullopt;
    char* texto = nullptr;
    if (curl_url_get(u.get(), CURLUPART_URL, &texto, 0) != CURLUE_OK || !texto)
        return std::nullopt;
    std::string resultado = texto;
    curl_free(texto);
    return resultado;
}

// One hop of a request: what the callbacks saw.
struct Salto {
    CURL* curl = nullptr;
    const OpcoesHttp* opcoes = nullptr;
    const std::function<bool(const RespostaHttp&)>* ao_status = nullptr;
    const std::function<bool(std::span<const char>)>* ao_pedaco = nullptr;

    RespostaHttp resposta;
    bool final_entregue = false; // the caller has the final status
    bool e_redirecionamento = false;
    std::optional<std::string> local; // the Location header of the answer being read
    bool interrompido = false;        // a callback of the caller asked to stop, or threw
    bool silencio = false;            // the read time-out ran out
    bool conectado = false;
    Relogio::time_point ultima_atividade = Relogio::now();

    void atividade() { ultima_atividade = Relogio::now(); }
};

// libcurl calls the header and body callbacks from C: nothing may be thrown through it. An exception of the
// caller's callbacks (or of ours, memory for one) stops the transfer like a callback that asked to stop.
template <class F> size_t sem_excecao(Salto& s, F&& funcao) {
    try {
        return funcao();
    } catch (...) {
        s.interrompido = true;
        return 0;
    }
}

size_t ler_cabecalho(Salto& s, char* dados, size_t total) {
    std::string_view linha(dados, total);
    s.atividade();
    s.conectado = true;
    if (linha.starts_with("HTTP/")) {
        s.resposta = RespostaHttp{};
        s.local.reset();
        return total;
    }
    if (linha == "\r\n" || linha == "\n") {
        long status = 0;
        curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status / 100 == 1)
            return total; // an interim answer; the real one follows
        if (http_comum::e_redirecionamento(status) && s.local) {
            s.e_redirecionamento = true;
            return total;
        }
        s.resposta.status = static_cast<int>(status);
        s.final_entregue = true;
        if (!(*s.ao_status)(s.resposta)) {
            s.interrompido = true;
            return 0;
        }
        return total;
    }
    if (auto campo = http_comum::campo_de_cabecalho(linha)) {
        if (minusculas(campo->first) == "location" && !s.local)
            s.local = campo->second;
        s.resposta.cabecalhos.push_back(std::move(*campo));
    }
    return total;
}

size_t ao_cabecalho(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto& s = *static_cast<Salto*>(usuario);
    return sem_excecao(s, [&] { return ler_cabecalho(s, dados, tamanho * n); });
}

size_t ler_corpo(Salto& s, char* dados, size_t total) {
    s.atividade();
    if (s.e_redirecionamento)
        return total; // the body of a redirect is dropped
    if (!s.final_entregue)
        return 0; // a body before any head: treat as a broken answer
    if (total > 0 && !(*s.ao_pedaco)(std::span<const char>(dados, total))) {
        s.interrompido = true;
        return 0;
    }
    return total;
}

size_t ao_corpo(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto& s = *static_cast<Salto*>(usuario);
    return sem_excecao(s, [&] { return ler_corpo(s, dados, tamanho * n); });
}

// Called often while data flows and about once a second while the connection is silent: ends the
// transfer once no data has arrived for the read time-out.
int ao_progresso(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& s = *static_cast<Salto*>(usuario);
    if (!s.conectado) {
        // The connect time-out covers the connection and the TLS handshake; the read time-out starts
        // when the request has gone out.
        curl_off_t pronto = 0;
        curl_easy_getinfo(s.curl, CURLINFO_PRETRANSFER_TIME_T, &pronto);
        if (pronto <= 0)
            return 0;
        s.conectado = true;
        s.atividade();
        return 0;
    }
    if (Relogio::now() - s.ultima_atividade > s.opcoes->leitura) {
        s.silencio = true;
        return 1;
    }
    return 0;
}

class ClienteCurl final : public ClienteHttp {
public:
    explicit ClienteCurl(OpcoesHttp opcoes) : opcoes_(std::move(opcoes)) {}

    orvel::Resultado<void, FalhaHttp>
    obter(std::string_view url, const CabecalhosHttp& cabecalhos,
          const std::function<bool(const RespostaHttp&)>& ao_status,
          const std::function<bool(std::span<const char>)>& ao_pedaco) override {
        std::string endereco(url);
        auto esquema = esquema_de(endereco);
        if (!esquema || (opcoes_.somente_https && *esquema != "https"))
            return orvel::erro(FalhaHttp::endereco_invalido);

        ListaCurl lista;
        for (const auto& [nome, valor] : cabecalhos) {
            std::string linha = nome + ": " + valor;
            curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
            if (!nova)
                return orvel::erro(FalhaHttp::sem_resposta);
            lista.release();
            lista.reset(nova);
        }

        Curl curl(curl_easy_init());
        if (!curl)
            return orvel::erro(FalhaHttp::sem_resposta);

        for (int saltos = 0;; ++saltos) {
            Salto salto;
            salto.curl = curl.get();
            salto.opcoes = &opcoes_;
            salto.ao_status = &ao_status;
            salto.ao_pedaco = &ao_pedaco;
            configurar(curl.get(), endereco, lista.get(), salto);

            CURLcode codigo = curl_easy_perform(curl.get());
            if (salto.interrompido)
                return orvel::erro(FalhaHttp::interrompido);
            if (codigo != CURLE_OK) {
                if (salto.final_entregue)
                    return orvel::erro(FalhaHttp::corpo_falhou);
                if (saltos == 0 && (codigo == CURLE_URL_MALFORMAT || codigo == CURLE_UNSUPPORTED_PROTOCOL))
                    return orvel::erro(FalhaHttp::endereco_invalido);
                return orvel::erro(FalhaHttp::sem_resposta);
            }
            if (salto.final_entregue)
                return {};
            if (!salto.e_redirecionamento)
                return orvel::erro(FalhaHttp::sem_resposta);

            // A redirect: the next hop must be http or https and pass the common checks.
            auto proximo = resolver(endereco, *salto.local);
            std::optional<std::string> proximo_esquema;
            if (proximo)
                proximo_esquema = esquema_de(*proximo);
            if (!proximo_esquema || !http_comum::salto_permitido(opcoes_, saltos, *esquema == "https",
                                                                 *proximo_esquema == "https"))
                return orvel::erro(FalhaHttp::sem_resposta);
            endereco = std::move(*proximo);
            esquema = std::move(proximo_esquema);
        }
    }

private:
    void configurar(CURL* c, const std::string& endereco, curl_slist* lista, Salto& salto) const {
        curl_easy_setopt(c, CURLOPT_URL, endereco.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, opcoes_.somente_https ? "https" : "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_USERAGENT, opcoes_.agente.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opcoes_.conexao.count()));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 0L); // no limit on a whole request
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (opcoes_.autoridades)
            curl_easy_setopt(c, CURLOPT_CAINFO, opcoes_.autoridades->c_str());
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ao_cabecalho);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &salto);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ao_corpo);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &salto);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ao_progresso);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &salto);
    }

    OpcoesHttp opcoes_;
};

} // namespace

std::unique_ptr<ClienteHttp> criar_cliente_http(OpcoesHttp opcoes) {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return std::make_unique<ClienteCurl>(std::move(opcoes));
}

} // namespace sistema
