// The HTTP client's cases against the test portal, shared by the Linux (libcurl) and Windows (WinHTTP)
// test programs: include it from a *_test.cpp.
#pragma once

#include "apoio_portal.hpp"
#include "sistema/http.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

namespace casos_http {

using namespace std::chrono_literals;
using sistema::FalhaHttp;

// Records what the two callbacks saw during one request, so tests can check order and counts as
// well as the final outcome.
struct Resultado {
    bool ok = false;
    FalhaHttp falha{};
    int status = 0;
    // Counts status-callback calls. The redirect test expects exactly 1 after a chain of ten hops,
    // and failing cases expect 0 when no final status was ever delivered.
    int chamadas_status = 0;
    // Set when a body piece arrives while no status call has happened yet. The first test requires
    // it to stay false.
    bool pedaco_antes_do_status = false;
    sistema::CabecalhosHttp cabecalhos;
    std::string corpo;
    std::size_t pedacos = 0;
};

// The one-second read limit sits well below the 4000 ms delay of the /lento route, so that route
// fails instead of answering late.
inline sistema::OpcoesHttp opcoes_teste() {
    sistema::OpcoesHttp o;
    o.agente = "OrvelRP-Teste/1";
    o.conexao = 5s;
    o.leitura = 1s;
    return o;
}

// Builds a fresh client for each call and runs one request. aceitar_status and aceitar_corpo are
// what the callbacks return, and false makes the client stop with interrompido.
inline Resultado obter(const std::string& url, sistema::OpcoesHttp opcoes = opcoes_teste(),
                       const sistema::CabecalhosHttp& cabecalhos = {}, bool aceitar_status = true,
                       bool aceitar_corpo = true) {
    Resultado r;
    auto cliente = sistema::criar_cliente_http(std::move(opcoes));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. On failure the caller gets a Resultado with ok false.
    EXPECT_TRUE(cliente);
    if (!cliente)
        return r;
    auto feito = cliente->obter(
        url, cabecalhos,
        [&](const sistema::RespostaHttp& resposta) {
            ++r.chamadas_status;
            r.status = resposta.status;
            // The headers are overwritten on each status call, so after redirects they are those
            // of the response that was delivered.
            r.cabecalhos = resposta.cabecalhos;
            return aceitar_status;
        },
        [&](std::span<const char> pedaco) {
            if (r.chamadas_status == 0)
                r.pedaco_antes_do_status = true;
            ++r.pedacos;
            r.corpo.append(pedaco.data(), pedaco.size());
            return aceitar_corpo;
        });
    // falha is filled only on failure and otherwise keeps its default value.
    r.ok = feito.ok();
    if (!feito)
        r.falha = feito.erro();
    return r;
}

// Case-insensitive lookup that returns the first match. For example, "x-teste" finds "X-Teste". A
// missing header and an empty value both come back as "".
inline std::string cabecalho(const sistema::CabecalhosHttp& lista, std::string nome) {
    for (const auto& [n, v] : lista) {
        std::string a = n, b = nome;
        // Each char is cast to unsigned char before std::tolower, since a negative value such as a
        // UTF-8 byte is undefined there.
        for (auto& c : a)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : b)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == b)
            return v;
    }
    return "";
}

// A null valor removes the variable. On Windows, _putenv_s with an empty value removes it as well.
inline void definir_variavel(const char* nome, const std::string* valor) {
#ifdef _WIN32
    _putenv_s(nome, valor ? valor->c_str() : "");
#else
    if (valor)
        setenv(nome, valor->c_str(), 1);
    else
        unsetenv(nome);
#endif
}

} // namespace casos_http

namespace {

using namespace casos_http;

// 300,000 bytes is enough to arrive in several pieces. Every 997th byte gets a cycling letter
// (i=997 gives 'b', i=25922 wraps back to 'a'), so pieces joined out of order would not equal the
// original.
TEST(ClienteHttp, StatusPrimeiroDepoisOCorpoEmPedacos) {
    std::string corpo(300'000, 'x');
    for (std::size_t i = 0; i < corpo.size(); i += 997)
        corpo[i] = static_cast<char>('a' + (i / 997) % 26);
    portal_teste::rotas({{"/texto", {{"corpo", corpo}, {"cabecalhos", {{"X-Teste", "sim"}}}}}});
    auto r = obter(portal_teste::endereco() + "/texto");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.chamadas_status, 1);
    EXPECT_FALSE(r.pedaco_antes_do_status);
    EXPECT_EQ(r.corpo, corpo);
    EXPECT_EQ(cabecalho(r.cabecalhos, "x-teste"), "sim");
}

TEST(ClienteHttp, EnviaAgenteAceiteECabecalhosExtras) {
    portal_teste::rotas({{"/eco", {{"corpo", "ok"}}}});
    portal_teste::limpar_pedidos();
    // The query string must reach the server unchanged, and the extra Range header must be
    // forwarded as given.
    auto r = obter(portal_teste::endereco() + "/eco?x=1", opcoes_teste(), {{"Range", "bytes=5-"}});
    ASSERT_TRUE(r.ok);
    auto pedidos = portal_teste::pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0]["metodo"], "GET");
    EXPECT_EQ(pedidos[0]["caminho"], "/eco?x=1");
    EXPECT_EQ(pedidos[0]["cabecalhos"]["user-agent"], "OrvelRP-Teste/1");
    EXPECT_EQ(pedidos[0]["cabecalhos"]["accept"], "*/*");
    EXPECT_EQ(pedidos[0]["cabecalhos"]["range"], "bytes=5-");
    // The client asks for no compression, so the body pieces are the server's bytes as sent.
    EXPECT_FALSE(pedidos[0]["cabecalhos"].contains("accept-encoding"));
}

TEST(ClienteHttp, StatusDeErroTambemEntregaOCorpo) {
    portal_teste::rotas({{"/falta", {{"status", 404}, {"corpo", "nao tem"}}}});
    auto r = obter(portal_teste::endereco() + "/falta");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.corpo, "nao tem");
}

// A chain of `n` redirects (of every kind, relative and absolute) that ends at "/fim".
inline void cadeia_de_redirecionamentos(int n) {
    // Each hop's target type follows i % 3: 0 keeps a root path, 1 drops the slash so it is
    // relative to "/r<i>", and 2 prefixes the full portal address. The status code cycles through
    // the five redirect codes by i % 5. With n=3 the chain is /r0→"/r1", /r1→"r2", /r2→absolute
    // "/fim".
    nlohmann::json rotas = {{"/fim", {{"corpo", "chegou"}}}};
    const int codigos[] = {301, 302, 303, 307, 308};
    for (int i = 0; i < n; ++i) {
        std::string proximo = i + 1 == n ? "/fim" : "/r" + std::to_string(i + 1);
        if (i % 3 == 1)
            proximo = proximo.substr(1); // relative to "/r<i>"
        else if (i % 3 == 2)
            proximo = portal_teste::endereco() + proximo;
        rotas["/r" + std::to_string(i)] = {{"redirecionar", proximo}, {"status", codigos[i % 5]}};
    }
    portal_teste::rotas(rotas);
}

TEST(ClienteHttp, SegueAteDezRedirecionamentosEEntregaSoOStatusFinal) {
    cadeia_de_redirecionamentos(10);
    auto r = obter(portal_teste::endereco() + "/r0");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.chamadas_status, 1);
    EXPECT_EQ(r.corpo, "chegou");

    // One hop beyond the limit fails as sem_resposta, before any status reaches the caller.
    cadeia_de_redirecionamentos(11);
    r = obter(portal_teste::endereco() + "/r0");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.falha, FalhaHttp::sem_resposta);
    EXPECT_EQ(r.chamadas_status, 0);
}

TEST(ClienteHttp, RedirecionamentoSoParaHttpOuHttps) {
    // A redirect to a non-HTTP scheme fails like an unanswered request, with no status delivered.
    portal_teste::rotas({{"/arquivo-local", {{"redirecionar", "file:///etc/hostname"}}}});
    auto r = obter(portal_teste::endereco() + "/arquivo-local");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.falha, FalhaHttp::sem_resposta);
    EXPECT_EQ(r.chamadas_status, 0);
}

TEST(ClienteHttp, HttpsComAAutoridadeDoTesteEDeHttpsNuncaParaHttp) {
    auto opcoes = opcoes_teste();
    // The test's own authority is needed for the portal's TLS certificate to be accepted. The last
    // case in this test omits it and fails.
    opcoes.autoridades = portal_teste::autoridade();
    portal_teste::rotas({{"/seguro", {{"corpo", "tls"}}},
                         {"/desce", {{"redirecionar", portal_teste::endereco() + "/seguro"}}},
                         {"/fica", {{"redirecionar", "/seguro"}}}});
    auto r = obter(portal_teste::endereco_tls() + "/seguro", opcoes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.corpo, "tls");

    r = obter(portal_teste::endereco_tls() + "/fica", opcoes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.corpo, "tls");

    portal_teste::limpar_pedidos();
    // /desce points from https down to plain http. Only the first, TLS request appears in the
    // portal's log, so the downgrade was refused before connecting.
    r = obter(portal_teste::endereco_tls() + "/desce", opcoes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.falha, FalhaHttp::sem_resposta);
    ASSERT_EQ(portal_teste::pedidos().size(), 1u); // the plain-http address was never asked
    EXPECT_TRUE(portal_teste::pedidos()[0]["tls"].get<bool>());

    // Without the test's authority the certificate is not trusted.
    r = obter(portal_teste::endereco_tls() + "/seguro");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.falha, FalhaHttp::sem_resposta);
}

TEST(ClienteHttp, SomenteHttpsRecusaHttp) {
    auto opcoes = opcoes_teste();
    // With somente_https, an http address is rejected as endereco_invalido before any request is
    // sent, which the empty log confirms.
    opcoes.somente_https = true;
    portal_teste::limpar_pedidos();
    auto r = obter(portal_teste::endereco() + "/texto", opcoes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.falha, FalhaHttp::endereco_invalido);
    EXPECT_TRUE(portal_teste::pedidos().empty());
}

TEST(ClienteHttp, EnderecosQueNaoSeLeem) {
    // Empty, schemeless, non-HTTP, host-less and scheme-less addresses must all be refused as
    // endereco_invalido, not as network failures.
    for (const char* url : {"", "portal", "ftp://127.0.0.1/x", "file:///etc/hostname", "http://", "://x"}) {
        SCOPED_TRACE(url);
        auto r = obter(url);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.falha, FalhaHttp::endereco_invalido);
    }
}

TEST(ClienteHttp, SemRespostaQuandoNinguemAtendeOuOCabecalhoDemora) {
    // Port 9 on the loopback: nothing listens there.
    auto r = obter("http://127.0.0.1:9/x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.falha, FalhaHttp::sem_resposta);

    // The 4000 ms delay exceeds the one-second read limit, so the status callback never runs.
    portal_teste::rotas({{"/lento", {{"atrasoMs", 4000}, {"corpo", "tarde"}}}});
    r = obter(portal_teste::endereco() + "/lento");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.falha, FalhaHttp::sem_resposta);
    EXPECT_EQ(r.chamadas_status, 0);
}

TEST(ClienteHttp, CorpoQueParaOuSeCorta) {
    std::string corpo(50'000, 'z');
    // Both routes send the status and at most 1000 body bytes before stopping. The failure is
    // reported as corpo_falhou, while the 200 status was still delivered.
    portal_teste::rotas({{"/para", {{"corpo", corpo}, {"pararApos", 1000}}},
                         {"/corta", {{"corpo", corpo}, {"cortarApos", 1000}}}});
    for (const char* caminho : {"/para", "/corta"}) {
        SCOPED_TRACE(caminho);
        auto r = obter(portal_teste::endereco() + caminho);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.falha, FalhaHttp::corpo_falhou);
        EXPECT_EQ(r.status, 200);
        EXPECT_LE(r.corpo.size(), 1000u);
    }
}

TEST(ClienteHttp, ChamadasQuePedemParar) {
    portal_teste::rotas({{"/texto", {{"corpo", std::string(100'000, 'q')}}}});
    // A status callback returning false stops the request before any body piece arrives.
    auto r = obter(portal_teste::endereco() + "/texto", opcoes_teste(), {}, false, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.falha, FalhaHttp::interrompido);
    EXPECT_EQ(r.pedacos, 0u);

    // A body callback returning false stops the request after exactly one piece.
    r = obter(portal_teste::endereco() + "/texto", opcoes_teste(), {}, true, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.falha, FalhaHttp::interrompido);
    EXPECT_EQ(r.pedacos, 1u);
}

// A callback that throws (memory running out while the body is stored, for one) stops the request like
// one that asks to stop: the exception never passes through the system's HTTP library, and the client
// goes on working.
TEST(ClienteHttp, ChamadasQueLancamParamComoAsQuePedemParar) {
    portal_teste::rotas({{"/texto", {{"corpo", std::string(100'000, 'q')}}}});
    auto cliente = sistema::criar_cliente_http(opcoes_teste());
    ASSERT_TRUE(cliente);
    const std::string url = portal_teste::endereco() + "/texto";
    // The same client is used for both cases and then for a normal request, to show a throw leaves
    // it usable.
    for (bool no_status : {true, false}) {
        SCOPED_TRACE(no_status ? "status callback" : "body callback");
        std::size_t pedacos = 0;
        bool lancou = false;
        try {
            auto r = cliente->obter(
                url, {},
                [&](const sistema::RespostaHttp&) {
                    if (no_status)
                        throw std::bad_alloc();
                    return true;
                },
                [&](std::span<const char>) -> bool {
                    ++pedacos;
                    // Throws on the first piece, so the count must end at 1 when the status
                    // callback lets the request through.
                    throw std::bad_alloc();
                });
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.erro(), FalhaHttp::interrompido);
        } catch (...) {
            lancou = true;
        }
        EXPECT_FALSE(lancou);
        EXPECT_EQ(pedacos, no_status ? 0u : 1u);
    }
    std::string corpo;
    // After both throwing requests, the same client must still deliver all 100,000 bytes.
    auto r = cliente->obter(
        url, {}, [](const sistema::RespostaHttp&) { return true; },
        [&](std::span<const char> pedaco) {
            corpo.append(pedaco.data(), pedaco.size());
            return true;
        });
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(corpo.size(), 100'000u);
}

TEST(ClienteHttp, ProxyDoAmbiente) {
    // The test portal answers proxy requests too: it takes the path of the absolute address it receives.
    portal_teste::rotas({{"/via-proxy", {{"corpo", "pelo proxy"}}}});
    portal_teste::limpar_pedidos();
    const std::string proxy = portal_teste::endereco();
    // Points http_proxy at the portal. The .invalid host never resolves, so a successful answer
    // can only have come through the proxy.
    definir_variavel("http_proxy", &proxy);
    auto r = obter("http://portal.invalid/via-proxy");
    // The variable is cleared before the assertions, so a failing ASSERT cannot leave it set for
    // later tests.
    definir_variavel("http_proxy", nullptr);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.corpo, "pelo proxy");
    auto pedidos = portal_teste::pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    // The absolute address, with or without the default port.
    const std::string caminho = pedidos[0]["caminho"];
    // A proxy request carries the absolute address, and the client may or may not include the
    // default port 80.
    EXPECT_TRUE(caminho == "http://portal.invalid/via-proxy" ||
                caminho == "http://portal.invalid:80/via-proxy")
        << caminho;
}

} // namespace
