// HTTP client over WinHTTP (synchronous). Redirects are followed here rather than by WinHTTP, so that the
// status handed to the caller is always the final one and every hop passes the same checks (at most the
// configured number of hops, only http and https, never from https down to http). Proxies: the
// environment's (https_proxy / http_proxy / all_proxy with no_proxy) when set, else the Windows Internet
// settings (automatic proxy discovery).
#include "sistema/http.hpp"

#include "alca.hpp"
#include "sistema/http_comum.hpp"
#include "sistema/windows/texto_windows.hpp"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <map>

namespace sistema {
namespace {

using windows::estreito_substituindo;
using windows::largo_substituindo;

using Internet = orvel::Alca<orvel::TracosNulo<HINTERNET, WinHttpCloseHandle>>;

// Deleter for certificate contexts. It covers those parsed from the PEM file and the server
// certificate that WinHTTP hands over, since both must be freed by the caller.
struct LiberaCertificado {
    void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
using Certificado = std::unique_ptr<const CERT_CONTEXT, LiberaCertificado>;

std::wstring minusculas(std::wstring texto) {
    // Used to compare schemes; each wide character goes through towlower.
    std::transform(texto.begin(), texto.end(), texto.begin(), [](wchar_t c) { return std::towlower(c); });
    return texto;
}

std::optional<std::wstring> variavel(const wchar_t* nome) {
    // A call with no buffer returns the size needed, counting the NUL, or 0 when the variable is
    // unset. The second call returns the length without the NUL. An empty value is treated as
    // unset.
    DWORD n = GetEnvironmentVariableW(nome, nullptr, 0);
    if (n == 0)
        return std::nullopt;
    std::wstring valor(n, L'\0');
    n = GetEnvironmentVariableW(nome, valor.data(), n);
    valor.resize(n);
    if (valor.empty())
        return std::nullopt;
    return valor;
}

// A cracked absolute address.
struct Endereco {
    bool seguro = false; // https
    std::wstring host;
    INTERNET_PORT porta = 0;
    std::wstring caminho; // path and query, at least "/"
    std::wstring origem;  // scheme://host[:port] as written
};

std::optional<Endereco> decompor(const std::wstring& url) {
    std::wstring esquema = minusculas(url.substr(0, url.find(L':')));
    if (esquema != L"http" && esquema != L"https")
        return std::nullopt;
    URL_COMPONENTS partes{};
    partes.dwStructSize = sizeof partes;
    // Lengths of -1 make WinHttpCrackUrl point into url instead of copying, so each part is read
    // with its pointer and its length.
    partes.dwSchemeLength = static_cast<DWORD>(-1);
    partes.dwHostNameLength = static_cast<DWORD>(-1);
    partes.dwUrlPathLength = static_cast<DWORD>(-1);
    partes.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &partes))
        return std::nullopt;
    Endereco e;
    e.seguro = partes.nScheme == INTERNET_SCHEME_HTTPS;
    if (partes.nScheme != INTERNET_SCHEME_HTTP && !e.seguro)
        return std::nullopt;
    e.host.assign(partes.lpszHostName, partes.dwHostNameLength);
    if (e.host.empty())
        return std::nullopt;
    // When no port is written, nPort holds the scheme's default, 80 or 443.
    e.porta = partes.nPort;
    e.caminho.assign(partes.lpszUrlPath, partes.dwUrlPathLength);
    // The extra information holds the query and the fragment, and both follow the path.
    e.caminho.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
    // The fragment never goes to the server.
    if (auto cerquilha = e.caminho.find(L'#'); cerquilha != std::wstring::npos)
        e.caminho.resize(cerquilha);
    if (e.caminho.empty() || e.caminho.front() != L'/')
        e.caminho.insert(0, L"/");
    const size_t inicio = url.find(L"://") + 3;
    const size_t fim = url.find_first_of(L"/?#", inicio);
    e.origem = url.substr(0, fim == std::wstring::npos ? url.size() : fim);
    return e;
}

// The absolute address a Location header leads to, from the address that answered it.
std::wstring resolver(const Endereco& base, const std::wstring& local) {
    auto dois_pontos = local.find(L':');
    auto barra = local.find_first_of(L"/?#");
    if (dois_pontos != std::wstring::npos && (barra == std::wstring::npos || dois_pontos < barra))
        return local; // already absolute
    if (local.starts_with(L"//"))
        return (base.seguro ? L"https:" : L"http:") + local;
    if (local.starts_with(L"/"))
        return base.origem + local;
    // The base path with its query removed, as the starting point for the two relative forms
    // below.
    std::wstring caminho = base.caminho.substr(0, base.caminho.find_first_of(L"?"));
    if (local.starts_with(L"?"))
        return base.origem + caminho + local;
    // A relative path replaces the last segment. With base "/a/b?x" and local "c", caminho is
    // "/a/b", rfind gives 2, and the result is origem + "/a/c".
    return base.origem + caminho.substr(0, caminho.rfind(L'/') + 1) + local;
}

std::optional<std::wstring> cabecalho(HINTERNET pedido, DWORD qual) {
    DWORD tamanho = 0;
    // The first query has no buffer and only learns the size in bytes. Any result other than
    // ERROR_INSUFFICIENT_BUFFER means the header is absent.
    WinHttpQueryHeaders(pedido, qual, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &tamanho,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || tamanho == 0)
        return std::nullopt;
    // The byte count becomes a count of wide characters, plus one for the NUL that WinHTTP writes.
    std::wstring valor(tamanho / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(pedido, qual, WINHTTP_HEADER_NAME_BY_INDEX, valor.data(), &tamanho,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    // After the second query, tamanho counts the value's bytes without the NUL.
    valor.resize(tamanho / sizeof(wchar_t));
    return valor;
}

CabecalhosHttp cabecalhos_da_resposta(HINTERNET pedido) {
    auto brutos = cabecalho(pedido, WINHTTP_QUERY_RAW_HEADERS_CRLF);
    if (!brutos)
        return {};
    // The raw header block is converted to UTF-8, with ill-formed parts replaced, before it is
    // parsed into fields.
    return http_comum::campos_do_cabecalho(estreito_substituindo(*brutos));
}

// Certificates from a PEM file (tests trust the test portal's certificate this way).
std::vector<Certificado> ler_autoridades(const std::filesystem::path& arquivo) {
    std::vector<Certificado> lista;
    // A file that cannot be read yields an empty text, and so no certificates.
    std::ifstream entrada(arquivo, std::ios::binary);
    std::string texto((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    static constexpr std::string_view fim_marca = "-----END CERTIFICATE-----";
    size_t pos = 0;
    // Each BEGIN…END block is decoded on its own. A block that fails to decode is skipped, and a
    // block with no END stops the search.
    while ((pos = texto.find("-----BEGIN CERTIFICATE-----", pos)) != std::string::npos) {
        size_t fim = texto.find(fim_marca, pos);
        if (fim == std::string::npos)
            break;
        fim += fim_marca.size();
        std::string bloco = texto.substr(pos, fim - pos);
        DWORD tamanho = 0;
        // The first call only measures the DER size. The second decodes into a buffer of that
        // size, and CRYPT_STRING_BASE64HEADER drops the marker lines.
        if (CryptStringToBinaryA(bloco.c_str(), static_cast<DWORD>(bloco.size()), CRYPT_STRING_BASE64HEADER,
                                 nullptr, &tamanho, nullptr, nullptr)) {
            std::vector<BYTE> der(tamanho);
            if (CryptStringToBinaryA(bloco.c_str(), static_cast<DWORD>(bloco.size()),
                                     CRYPT_STRING_BASE64HEADER, der.data(), &tamanho, nullptr, nullptr)) {
                if (auto c = CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                                          tamanho))
                    lista.emplace_back(c);
            }
        }
        pos = fim;
    }
    return lista;
}

// The server's certificate is one of the given authorities or is signed by one of them.
bool confiavel(HINTERNET pedido, const std::vector<Certificado>& autoridades) {
    PCCERT_CONTEXT bruto = nullptr;
    DWORD tamanho = sizeof bruto;
    // WinHTTP gives a certificate context that the caller must free, so it is wrapped in
    // Certificado at once.
    if (!WinHttpQueryOption(pedido, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &bruto, &tamanho) || !bruto)
        return false;
    Certificado servidor(bruto);
    for (const auto& autoridade : autoridades) {
        // An exact match accepts a server that presents one of the listed certificates itself.
        if (CertCompareCertificate(X509_ASN_ENCODING, servidor->pCertInfo, autoridade->pCertInfo))
            return true;
        // Otherwise the authority's key must verify the server certificate's signature directly.
        // No chain through an intermediate certificate is walked.
        if (CryptVerifyCertificateSignatureEx(0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
                                              const_cast<CERT_CONTEXT*>(servidor.get()),
                                              CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
                                              const_cast<CERT_CONTEXT*>(autoridade.get()), 0, nullptr))
            return true;
    }
    return false;
}

// The proxy of the environment for an address, if any: "<scheme>_proxy" (lower or upper case), else
// all_proxy; no_proxy becomes the bypass list.
struct ProxyAmbiente {
    std::wstring proxy;
    std::wstring excecoes;
};

std::optional<ProxyAmbiente> proxy_do_ambiente(bool seguro) {
    // For https, both "https_proxy" and "HTTPS_PROXY" are tried. For http, only the lower-case
    // "http_proxy" is read. Both then fall back to all_proxy and ALL_PROXY.
    std::optional<std::wstring> proxy = seguro ? variavel(L"https_proxy") : variavel(L"http_proxy");
    if (!proxy && seguro)
        proxy = variavel(L"HTTPS_PROXY");
    if (!proxy)
        proxy = variavel(L"all_proxy");
    if (!proxy)
        proxy = variavel(L"ALL_PROXY");
    if (!proxy)
        return std::nullopt;
    ProxyAmbiente p;
    // WinHTTP wants "host:port": drop a scheme and a trailing "/" of the URL form the variables usually hold.
    p.proxy = *proxy;
    if (auto esquema = p.proxy.find(L"://"); esquema != std::wstring::npos)
        p.proxy.erase(0, esquema + 3);
    while (!p.proxy.empty() && p.proxy.back() == L'/')
        p.proxy.pop_back();
    if (p.proxy.empty())
        return std::nullopt;
    auto excecoes = variavel(L"no_proxy");
    if (!excecoes)
        excecoes = variavel(L"NO_PROXY");
    if (excecoes) {
        p.excecoes = *excecoes;
        // WinHTTP separates bypass entries with ';', so "localhost,.interno" becomes
        // "localhost;.interno".
        std::replace(p.excecoes.begin(), p.excecoes.end(), L',', L';');
    }
    return p;
}

// A callback of the caller; one that throws counts as one that asked to stop, as on every platform.
template <class F, class A> bool chamar_sem_excecao(const F& callback, const A& argumento) {
    try {
        return callback(argumento);
    } catch (...) {
        return false;
    }
}

void definir_esperas(HINTERNET sessao, const OpcoesHttp& opcoes) {
    // The millisecond counts are narrowed to int. Name resolution and connecting use the
    // connection wait; sending and receiving use the read wait.
    const int conexao = static_cast<int>(opcoes.conexao.count());
    const int leitura = static_cast<int>(opcoes.leitura.count());
    WinHttpSetTimeouts(sessao, conexao, conexao, leitura, leitura);
}

class ClienteWinHttp final : public ClienteHttp {
public:
    ClienteWinHttp(OpcoesHttp opcoes, Internet sessao)
        : opcoes_(std::move(opcoes)), agente_(largo_substituindo(opcoes_.agente)),
          sessao_(std::move(sessao)) {
        // The authorities are read once. If the file yields none, every https answer fails
        // confiavel.
        if (opcoes_.autoridades)
            autoridades_ = ler_autoridades(*opcoes_.autoridades);
    }

    orvel::Resultado<void, FalhaHttp>
    obter(std::string_view url, const CabecalhosHttp& cabecalhos,
          const std::function<bool(const RespostaHttp&)>& ao_status,
          const std::function<bool(std::span<const char>)>& ao_pedaco) override {
        // The caller's headers are built once and sent on every hop, including after a redirect.
        std::wstring extras;
        for (const auto& [nome, valor] : cabecalhos)
            extras += largo_substituindo(nome) + L": " + largo_substituindo(valor) + L"\r\n";

        auto endereco = decompor(largo_substituindo(url));
        // somente_https rejects a plain http starting address; each later hop is checked by
        // salto_permitido.
        if (!endereco || (opcoes_.somente_https && !endereco->seguro))
            return orvel::erro(FalhaHttp::endereco_invalido);

        // saltos counts the redirects followed so far, and salto_permitido judges each new hop
        // against it.
        for (int saltos = 0;; ++saltos) {
            // The proxy is looked up on every hop, because a redirect can change the scheme and
            // the environment is read again.
            HINTERNET sessao = sessao_para(proxy_do_ambiente(endereco->seguro));
            if (!sessao)
                return orvel::erro(FalhaHttp::sem_resposta);
            // The connection and request handles close at the end of each iteration; only the
            // sessions live on.
            Internet conexao(WinHttpConnect(sessao, endereco->host.c_str(), endereco->porta, 0));
            if (!conexao)
                return orvel::erro(FalhaHttp::sem_resposta);
            const wchar_t* aceitos[] = {L"*/*", nullptr};
            Internet pedido(WinHttpOpenRequest(conexao.get(), L"GET", endereco->caminho.c_str(), nullptr,
                                               WINHTTP_NO_REFERER, aceitos,
                                               endereco->seguro ? WINHTTP_FLAG_SECURE : 0));
            if (!pedido)
                return orvel::erro(FalhaHttp::sem_resposta);

            // Both options stop WinHTTP from following redirects, so every 3xx comes back to this
            // loop.
            DWORD politica = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
            WinHttpSetOption(pedido.get(), WINHTTP_OPTION_REDIRECT_POLICY, &politica, sizeof politica);
            DWORD desligar = WINHTTP_DISABLE_REDIRECTS;
            WinHttpSetOption(pedido.get(), WINHTTP_OPTION_DISABLE_FEATURE, &desligar, sizeof desligar);
            if (endereco->seguro && opcoes_.autoridades) {
                // With the client's own authorities, only WinHTTP's unknown-authority error is
                // waived. confiavel then does the trust check once the answer arrives.
                DWORD bandeiras = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
                WinHttpSetOption(pedido.get(), WINHTTP_OPTION_SECURITY_FLAGS, &bandeiras, sizeof bandeiras);
            }
            // The wait for the answer's head is the read time-out too.
            DWORD espera = static_cast<DWORD>(opcoes_.leitura.count());
            WinHttpSetOption(pedido.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &espera, sizeof espera);

            if (!WinHttpSendRequest(pedido.get(),
                                    extras.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extras.c_str(),
                                    static_cast<DWORD>(extras.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
                !WinHttpReceiveResponse(pedido.get(), nullptr))
                return orvel::erro(FalhaHttp::sem_resposta);
            // Trust is settled before any status, header or body reaches the caller.
            if (endereco->seguro && opcoes_.autoridades && !confiavel(pedido.get(), autoridades_))
                return orvel::erro(FalhaHttp::sem_resposta);

            DWORD status = 0;
            DWORD tamanho = sizeof status;
            if (!WinHttpQueryHeaders(pedido.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &tamanho,
                                     WINHTTP_NO_HEADER_INDEX))
                return orvel::erro(FalhaHttp::sem_resposta);

            // A redirect status without a Location header falls through and is handed over as the
            // final answer.
            if (http_comum::e_redirecionamento(status)) {
                if (auto local = cabecalho(pedido.get(), WINHTTP_QUERY_LOCATION)) {
                    // A relative Location is resolved against the address that answered, then
                    // cracked and checked like the first address.
                    auto proximo = decompor(resolver(*endereco, *local));
                    if (!proximo ||
                        !http_comum::salto_permitido(opcoes_, saltos, endereco->seguro, proximo->seguro))
                        return orvel::erro(FalhaHttp::sem_resposta);
                    endereco = std::move(proximo);
                    continue;
                }
            }

            RespostaHttp resposta;
            resposta.status = static_cast<int>(status);
            resposta.cabecalhos = cabecalhos_da_resposta(pedido.get());
            // The status and headers go to the caller first. A false from ao_status ends the
            // request before any body is read.
            if (!chamar_sem_excecao(ao_status, resposta))
                return orvel::erro(FalhaHttp::interrompido);

            std::optional<unsigned long long> esperado;
            // A Content-Length that cannot be parsed is ignored, and the body length is then not
            // checked.
            if (auto comprimento = cabecalho(pedido.get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
                try {
                    esperado = std::stoull(*comprimento);
                } catch (...) {
                }
            }
            return ler_corpo(pedido.get(), esperado, ao_pedaco);
        }
    }

private:
    // The session for the environment's proxy (one per proxy setting, made when first needed), else the
    // one that follows the Windows Internet settings.
    HINTERNET sessao_para(const std::optional<ProxyAmbiente>& proxy) {
        if (!proxy)
            return sessao_.get();
        // The key joins the proxy and its bypass list, e.g. "proxy:3128|localhost". A failed
        // WinHttpOpen leaves a null entry that the next call tries to open again.
        auto& sessao = sessoes_proxy_[proxy->proxy + L"|" + proxy->excecoes];
        if (!sessao) {
            sessao.redefinir(
                WinHttpOpen(agente_.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy->proxy.c_str(),
                            proxy->excecoes.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy->excecoes.c_str(), 0));
            if (sessao)
                definir_esperas(sessao.get(), opcoes_);
        }
        return sessao.get();
    }

    orvel::Resultado<void, FalhaHttp> ler_corpo(HINTERNET pedido, std::optional<unsigned long long> esperado,
                                                const std::function<bool(std::span<const char>)>& ao_pedaco) {
        // One 256 KiB buffer is reused for every read, so each span handed to ao_pedaco points
        // into it and is overwritten by the next read.
        std::vector<char> buffer(256 * 1024);
        unsigned long long recebidos = 0;
        for (;;) {
            DWORD lidos = 0;
            if (!WinHttpReadData(pedido, buffer.data(), static_cast<DWORD>(buffer.size()), &lidos))
                return orvel::erro(FalhaHttp::corpo_falhou);
            // A successful read of zero bytes marks the end of the body.
            if (lidos == 0)
                break;
            recebidos += lidos;
            if (!chamar_sem_excecao(ao_pedaco, std::span<const char>(buffer.data(), lidos)))
                return orvel::erro(FalhaHttp::interrompido);
        }
        // A body that ended before its announced length was cut off.
        if (esperado && recebidos != *esperado)
            return orvel::erro(FalhaHttp::corpo_falhou);
        return {};
    }

    OpcoesHttp opcoes_;
    std::wstring agente_;
    Internet sessao_;
    // Proxy sessions stay open for the client's lifetime, one per distinct proxy and bypass
    // setting.
    std::map<std::wstring, Internet> sessoes_proxy_;
    std::vector<Certificado> autoridades_;
};

} // namespace

std::unique_ptr<ClienteHttp> criar_cliente_http(OpcoesHttp opcoes) {
    // An agent text that is not valid UTF-8 is converted with replacement rather than refused.
    std::wstring agente = largo_substituindo(opcoes.agente);
    HINTERNET sessao = WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
    if (!sessao) // before Windows 8.1 (and under some Wine versions): the WinHTTP proxy configuration
        sessao = WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
    if (!sessao)
        return nullptr;
    // Waits go on the default session here; proxy sessions get the same waits in sessao_para.
    definir_esperas(sessao, opcoes);
    // Ownership of the session handle passes to Internet, which closes it with WinHttpCloseHandle.
    return std::make_unique<ClienteWinHttp>(std::move(opcoes), Internet(sessao));
}

} // namespace sistema
