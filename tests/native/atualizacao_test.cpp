// The self-update end to end: the feed and the package from the test portal over https, signatures made by
// Debian's minisign for a fresh key pair, a recording shell in place of Windows' and an exit that returns.
#include "atualizacao/atualizacao.hpp"
#include "atualizacao/entrega.hpp"
#include "atualizacao_apoio.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

using namespace apoio_atualizacao;
using atualizacao::Registro;

// Reads the TLS base address of the test portal from the environment, or empty when it is unset;
// SetUp rejects an empty value, so every fixture test stops early outside the harness.
std::string portal_tls() {
    const char* tls = std::getenv("ORVEL_PORTAL_TESTE_TLS");
    return tls ? tls : "";
}

// Plain-http base of the same portal, empty when unset; it is used only to build routes and
// addresses that the updater is expected to refuse for leaving TLS.
std::string portal_http() {
    const char* http = std::getenv("ORVEL_PORTAL_TESTE");
    return http ? http : "";
}

// Builds the real HTTP client the fixture tests hand to the updater: https only, a five-second
// read time-out, and, when the environment names a CA file, that file as the trusted authorities
// so the portal's certificate verifies.
std::shared_ptr<sistema::ClienteHttp> cliente_teste() {
    sistema::OpcoesHttp opcoes;
    opcoes.agente = "orvel-rp-launcher/teste";
    opcoes.somente_https = true;
    opcoes.leitura = std::chrono::seconds(5);
    if (const char* ca = std::getenv("ORVEL_PORTAL_CA"))
        opcoes.autoridades = std::filesystem::path(ca);
    return sistema::criar_cliente_http(std::move(opcoes));
}

// Records what would have been started, with a copy of the file as it was at that moment.
class ShellGravador final : public sistema::IniciadorShell {
public:
    // One recorded start: the program path, the parameter string exactly as passed, and the file's
    // bytes read at call time, so the content is kept even if the temporary copy is removed
    // afterwards.
    struct Pedido {
        std::filesystem::path programa;
        std::string parametros;
        std::string conteudo;
    };

    // Records under the lock, then runs the optional hook, then reports refusal if asked. The hook
    // runs while trava_ is held, so it must not call pedidos() or limpar() on the same object. The
    // method is const because the interface's is, hence the mutable members.
    orvel::Vazio abrir(const std::filesystem::path& programa, std::string_view parametros) const override {
        std::lock_guard trava(trava_);
        pedidos_.push_back({programa, std::string(parametros), ler(programa)});
        if (ao_abrir)
            ao_abrir();
        if (recusar)
            return orvel::erro(std::string("refused"));
        return {};
    }

    // Returns a copy made under the lock, so callers can iterate it while another thread may still
    // be appending.
    std::vector<Pedido> pedidos() const {
        std::lock_guard trava(trava_);
        return pedidos_;
    }
    void limpar() {
        std::lock_guard trava(trava_);
        pedidos_.clear();
    }

    // Optional hook called by every abrir after recording; the progress test uses it to block the
    // start until the reader thread has seen the installing state.
    std::function<void()> ao_abrir;
    // When true, abrir still records the request but returns an error, letting a test check that a
    // refused start leaves the launcher running.
    bool recusar = false;

private:
    mutable std::mutex trava_;
    mutable std::vector<Pedido> pedidos_;
};

// What the injected exit function saw: each code it was called with, and a copy of the record at
// the most recent call, taken because the record is reset before the next case.
struct Saida {
    std::vector<int> codigos;
    comandos::Atualizacao registro_ao_sair;
};

// Deterministic filler: the fixed seed gives the same n bytes on every call, so equal n gives
// equal strings; each char takes the low byte of one 32-bit draw.
std::string bytes_aleatorios(std::size_t n) {
    std::mt19937 gerador(12345);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gerador());
    return s;
}

// Suite-wide key pairs and package are shared by all tests; each test gets its own temporary
// folder and a cleared portal request log.
class Atualizacao : public ::testing::Test {
protected:
    // Runs once per suite: creates the portal subfolder, generates two key pairs in it and writes
    // a package of 70,002 bytes ("MZ" plus 70,000 random bytes). The heap objects outlive
    // individual tests and are freed in TearDownTestSuite.
    static void SetUpTestSuite() {
        pasta_ = new Pasta(pasta_portal().sub("atualizacao"));
        std::filesystem::create_directories(pasta_->local);
        chave_ = new Chave(gerar_chave(*pasta_, "chave"));
        outra_ = new Chave(gerar_chave(*pasta_, "outra"));
        pacote_ = new std::string("MZ" + bytes_aleatorios(70'000));
        gravar(pasta_->local / "pacote.exe", *pacote_);
    }
    static void TearDownTestSuite() {
        delete pasta_;
        delete chave_;
        delete outra_;
        delete pacote_;
    }

    void SetUp() override {
        // Both assertions stop a test before any network use when the portal harness is not
        // running or key generation produced nothing, so later failures are not mistaken for
        // updater faults.
        ASSERT_FALSE(portal_tls().empty()) << "run under tests/fixtures/portal/com-portal";
        ASSERT_FALSE(chave_->configurada.empty()) << "minisign made no key";
        // Per-test folder named after the test, wiped and recreated, so files left by one test
        // never show up in another's checks.
        temporaria_ = pasta_->local /
                      ("tmp-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(temporaria_);
        std::filesystem::create_directories(temporaria_);
        // Clears the portal's request log so pediu() and pedidos() only report this test's
        // traffic.
        limpar_pedidos();
    }

    // The feed for `versao` pointing at a package route, and that route serving `arquivo`.
    static nlohmann::json roteiro(const nlohmann::json& feed, const std::filesystem::path& arquivo) {
        // Portal script: a route table keyed by request path, each entry holding a directive such
        // as a JSON body, a file to serve, a status or a redirect.
        return {{"rotas",
                 {{"/launcher/latest.json", {{"json", feed}}},
                  {"/pacote.exe", {{"arquivo", arquivo.string()}}}}}};
    }

    // The feed offers only the windows-x86_64-nsis entry, pointing at the TLS portal's package
    // route; with the running version fixed at 0.4.8, "0.5.0" is the newer one.
    static nlohmann::json feed(const std::string& versao, const std::string& assinatura) {
        return {
            {"version", versao},
            {"notes", "Correções"},
            {"pub_date", "2026-12-01T12:00:00Z"},
            {"platforms",
             {{"windows-x86_64-nsis", {{"url", portal_tls() + "/pacote.exe"}, {"signature", assinatura}}}}}};
    }

    // Builds an updater for the TLS feed, running version 0.4.8, using the fixture's recording
    // shell. The exit function returns instead of ending the process, storing the code and a copy
    // of the record at that instant.
    atualizacao::Atualizador atualizador(const std::string& chave_configurada,
                                         std::vector<std::string> argumentos = {}) {
        atualizacao::ConfiguracaoAtualizador configuracao{
            .enderecos = {portal_tls() + "/launcher/latest.json"},
            .chave_publica = chave_configurada,
            .versao_atual = "0.4.8"};
        atualizacao::Servicos servicos{.http = cliente_teste(),
                                       .shell = &shell_,
                                       .pasta_temporaria = temporaria_,
                                       .argumentos = std::move(argumentos),
                                       .sair = [this](int codigo) {
                                           saida_.codigos.push_back(codigo);
                                           saida_.registro_ao_sair = registro_.copiar();
                                       }};
        auto criado = atualizacao::Atualizador::criar(std::move(configuracao), std::move(servicos));
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(criado.ok()) << (criado.ok() ? "" : criado.erro());
        return std::move(criado).valor();
    }

    static Pasta* pasta_;
    static Chave* chave_;
    static Chave* outra_;
    static std::string* pacote_;

    // Fresh for each test; the updater is pointed at it as its temporary folder.
    std::filesystem::path temporaria_;
    // Shared by every updater a test builds, so pedidos() accumulates until limpar() is called.
    ShellGravador shell_;
    Saida saida_;
    // The progress record the updater writes and the assertions read back.
    Registro registro_;
};

// Suite state is null until SetUpTestSuite allocates it.
Pasta* Atualizacao::pasta_ = nullptr;
Chave* Atualizacao::chave_ = nullptr;
Chave* Atualizacao::outra_ = nullptr;
std::string* Atualizacao::pacote_ = nullptr;

TEST_F(Atualizacao, PacoteBomEBaixadoConferidoEEntregueNasDuasFormasDeAssinatura) {
    // Both passes run inside one test, so SetUp runs once; the shell, exit log, record and request
    // log are reset by hand in each pass.
    for (bool legado : {false, true}) {
        SCOPED_TRACE(legado ? "Ed (legacy)" : "ED (pre-hashed)");
        // legado chooses the legacy form; the decoded second line must start with "Ed" for legacy
        // and "ED" for pre-hashed, the algorithm tags of minisign signatures.
        const auto assinatura = assinar(*chave_, pasta_->sub("pacote.exe"), legado);
        ASSERT_EQ(linhas_assinatura(assinatura).size(), 4u);
        EXPECT_EQ(de_base64(linhas_assinatura(assinatura)[1]).substr(0, 2), legado ? "Ed" : "ED");
        escrever_roteiro(roteiro(feed("0.5.0", assinatura), pasta_->local / "pacote.exe"));
        limpar_pedidos();
        shell_.limpar();
        saida_ = {};
        registro_.alterar([](auto& r) { r = {}; });
        bool reiniciou = false;

        // The restart callback is expected to run because the injected exit returns instead of
        // ending the process.
        atualizacao::atualizar_launcher(registro_, atualizador(chave_->configurada),
                                        [&] { reiniciou = true; });

        const auto pedidos_shell = shell_.pedidos();
        ASSERT_EQ(pedidos_shell.size(), 1u);
        const auto& pedido = pedidos_shell[0];
        EXPECT_EQ(pedido.parametros, "/P /UPDATE /R /ARGS");
        EXPECT_EQ(pedido.programa.extension(), ".exe");
        // The installer is written into a subfolder of the test's temporary folder, so its
        // grandparent must be temporaria_.
        EXPECT_EQ(pedido.programa.parent_path().parent_path(), temporaria_);
        EXPECT_EQ(pedido.conteudo, *pacote_);
        // That subfolder's permission bits must be exactly owner read, write and execute, with
        // none for group or others.
        EXPECT_EQ(std::filesystem::status(pedido.programa.parent_path()).permissions() &
                      std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        // Exactly one exit, code 0, and at that moment the record shows phase "instalando", 1 of
        // 1, version 0.5.0.
        EXPECT_EQ(saida_.codigos, std::vector<int>{0});
        EXPECT_EQ(saida_.registro_ao_sair.fase, "instalando");
        EXPECT_EQ(saida_.registro_ao_sair.baixado, 1u);
        EXPECT_EQ(saida_.registro_ao_sair.total, 1u);
        EXPECT_EQ(saida_.registro_ao_sair.versao, "0.5.0");
        EXPECT_TRUE(reiniciou) << "an exit that came back is followed by the restart";

        // The feed asked for JSON and the package for bytes, both over TLS.
        bool feed = false, pacote = false;
        // Every request of this pass must have used TLS, and each Accept header must match its
        // resource: JSON for the feed, octet-stream for the package.
        for (const auto& p : pedidos()) {
            EXPECT_TRUE(p.value("tls", false));
            const auto aceita = p["cabecalhos"].value("accept", "");
            if (p.value("caminho", "") == "/launcher/latest.json")
                feed = aceita == "application/json";
            if (p.value("caminho", "") == "/pacote.exe")
                pacote = aceita == "application/octet-stream";
        }
        EXPECT_TRUE(feed);
        EXPECT_TRUE(pacote);
    }
}

TEST_F(Atualizacao, ArgumentosDoLauncherSeguemArgs) {
    const auto assinatura = assinar(*chave_, pasta_->sub("pacote.exe"), false);
    escrever_roteiro(roteiro(feed("v0.5.0", assinatura), pasta_->local / "pacote.exe"));
    atualizacao::atualizar_launcher(registro_,
                                    atualizador(chave_->configurada, {"--x", "a b", "c/d", "", "e\"f\\"}));
    ASSERT_EQ(shell_.pedidos().size(), 1u);
    EXPECT_EQ(shell_.pedidos()[0].parametros, R"(/P /UPDATE /R /ARGS --x "a b" "c/d" "" e\"f\)");
    EXPECT_EQ(registro_.copiar().versao, "0.5.0");
}

// Every broken signature, key or package: refused after the download, nothing started, the process goes
// on, the record back to idle with the version kept.
TEST_F(Atualizacao, AssinaturaOuChaveRuinsRecusamOPacote) {
    const auto boa = assinar(*chave_, pasta_->sub("pacote.exe"), false);
    const auto boa_legado = assinar(*chave_, pasta_->sub("pacote.exe"), true);
    const auto da_outra = assinar(*outra_, pasta_->sub("pacote.exe"), false);
    // The key id taken from our public key, used below to relabel another key's signature as if it
    // came from our key.
    const auto id = id_da_chave(chave_->configurada);

    std::string pacote_alterado = *pacote_;
    // Flips the lowest bit of byte 35,001 of 70,002, so the served package no longer matches any
    // signature made over the original.
    pacote_alterado[pacote_alterado.size() / 2] ^= 0x01;
    gravar(pasta_->local / "alterado.exe", pacote_alterado);

    auto comentario_editado = linhas_assinatura(boa);
    comentario_editado[2] = "trusted comment: timestamp:1700000001\tfile:pacote.exe";

    struct Caso {
        const char* nome;
        std::string assinatura;
        std::string chave;
        std::filesystem::path arquivo;
    };
    // In the relabelling cases the decoded signature line holds a two-byte algorithm tag then an
    // eight-byte key id, so replacing bytes 2 to 9 swaps the key id, flipping byte 2 breaks it,
    // and writing 'D' at index 1 turns the legacy "Ed" tag into "ED". Byte 40 lies inside the
    // signature bytes.
    const Caso casos[] = {
        {"package byte flipped", boa, chave_->configurada, pasta_->local / "alterado.exe"},
        {"package byte flipped (legacy)", boa_legado, chave_->configurada, pasta_->local / "alterado.exe"},
        {"signature byte flipped", alterar_linha_assinatura(boa, [](std::string& l) { l[40] ^= 0x01; }),
         chave_->configurada, pasta_->local / "pacote.exe"},
        {"trusted comment edited", juntar_assinatura(comentario_editado), chave_->configurada,
         pasta_->local / "pacote.exe"},
        {"signed with another key", da_outra, chave_->configurada, pasta_->local / "pacote.exe"},
        {"another key under our key id",
         alterar_linha_assinatura(da_outra, [&](std::string& l) { l.replace(2, 8, id); }),
         chave_->configurada, pasta_->local / "pacote.exe"},
        {"key id mismatch", alterar_linha_assinatura(boa, [](std::string& l) { l[2] ^= 0x01; }),
         chave_->configurada, pasta_->local / "pacote.exe"},
        {"legacy signature relabelled pre-hashed",
         alterar_linha_assinatura(boa_legado, [](std::string& l) { l[1] = 'D'; }), chave_->configurada,
         pasta_->local / "pacote.exe"},
        {"signature not Base64", "!!" + boa.substr(2), chave_->configurada, pasta_->local / "pacote.exe"},
        {"signature with a line break", boa + "\n", chave_->configurada, pasta_->local / "pacote.exe"},
        {"empty signature", "", chave_->configurada, pasta_->local / "pacote.exe"},
        {"empty key", boa, "", pasta_->local / "pacote.exe"},
        {"key not Base64", boa, "@" + chave_->configurada.substr(1), pasta_->local / "pacote.exe"},
        {"key of another format", boa, base64("untrusted comment: x\nAAAA\n"), pasta_->local / "pacote.exe"},
    };
    // Each case gets its own script and a reset record; the shell and exit log stay empty
    // throughout, so their emptiness covers all cases at once.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        escrever_roteiro(roteiro(feed("0.5.0", caso.assinatura), caso.arquivo));
        limpar_pedidos();
        registro_.alterar([](auto& r) { r = {}; });

        atualizacao::atualizar_launcher(registro_, atualizador(caso.chave));

        EXPECT_TRUE(pediu("/pacote.exe")) << "the package is downloaded before the check";
        EXPECT_TRUE(shell_.pedidos().empty());
        EXPECT_TRUE(saida_.codigos.empty());
        const auto r = registro_.copiar();
        EXPECT_EQ(r.fase, "");
        EXPECT_EQ(r.baixado, 0u);
        EXPECT_EQ(r.total, 0u);
        // The version stays at 0.5.0 because the update was found before the package was refused.
        EXPECT_EQ(r.versao, "0.5.0");
        EXPECT_TRUE(std::filesystem::is_empty(temporaria_)) << "nothing written before the check";
    }
}

// No update: nothing is downloaded and the record stays idle, version included.
TEST_F(Atualizacao, SemAtualizacaoNadaEBaixado) {
    const auto assinatura = assinar(*chave_, pasta_->sub("pacote.exe"), false);
    auto data_ruim = feed("0.5.0", assinatura);
    // Only the date is malformed; the rest of the feed is valid, so this alone must make the
    // updater treat the feed as offering nothing.
    data_ruim["pub_date"] = "1 Dec 2026";
    // The TLS feed route redirects to the plain-http portal; real.json would serve a valid feed,
    // and the test expects it never to be requested.
    auto feed_redirecionado =
        nlohmann::json{{"rotas",
                        {{"/launcher/latest.json", {{"redirecionar", portal_http() + "/launcher/real.json"}}},
                         {"/launcher/real.json", {{"json", feed("0.5.0", assinatura)}}},
                         {"/pacote.exe", {{"arquivo", (pasta_->local / "pacote.exe").string()}}}}}};
    struct Caso {
        const char* nome;
        nlohmann::json roteiro;
    };
    // Nothing here may count as an update: no content, versions not above 0.4.8 (equal, equal with
    // build metadata, older, or a pre-release of 0.4.8, which ranks below it), a 500 even with a
    // valid body, cut-off JSON, a bad date, no Windows entry, or a redirect to http.
    const Caso casos[] = {
        {"204", {{"rotas", {{"/launcher/latest.json", {{"status", 204}}}}}}},
        {"equal version", roteiro(feed("0.4.8", assinatura), pasta_->local / "pacote.exe")},
        {"equal version with build metadata",
         roteiro(feed("0.4.8+ci.7", assinatura), pasta_->local / "pacote.exe")},
        {"older version", roteiro(feed("0.4.7", assinatura), pasta_->local / "pacote.exe")},
        {"pre-release of the running version",
         roteiro(feed("0.4.8-rc.1", assinatura), pasta_->local / "pacote.exe")},
        {"feed status 500",
         {{"rotas", {{"/launcher/latest.json", {{"status", 500}, {"json", feed("0.5.0", assinatura)}}}}}}},
        {"malformed JSON", {{"rotas", {{"/launcher/latest.json", {{"corpo", "{\"version\": \"0.5.0\","}}}}}}},
        {"pub_date not RFC 3339", roteiro(data_ruim, pasta_->local / "pacote.exe")},
        {"no entry for this platform",
         roteiro(nlohmann::json{{"version", "0.5.0"},
                                {"platforms",
                                 {{"linux-x86_64",
                                   {{"url", portal_tls() + "/pacote.exe"}, {"signature", assinatura}}}}}},
                 pasta_->local / "pacote.exe")},
        {"feed redirected to plain http", feed_redirecionado},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        escrever_roteiro(caso.roteiro);
        limpar_pedidos();
        atualizacao::atualizar_launcher(registro_, atualizador(chave_->configurada));
        EXPECT_TRUE(pediu("/launcher/latest.json"));
        EXPECT_FALSE(pediu("/pacote.exe"));
        EXPECT_FALSE(pediu("/launcher/real.json"));
        const auto r = registro_.copiar();
        EXPECT_EQ(r.fase, "");
        EXPECT_EQ(r.baixado, 0u);
        EXPECT_EQ(r.total, 0u);
        // Unlike the refused-package cases, the version stays empty because no update was ever
        // accepted.
        EXPECT_EQ(r.versao, "");
        EXPECT_TRUE(shell_.pedidos().empty());
    }
}

// A found update whose download fails: back to idle with the version kept, nothing started.
TEST_F(Atualizacao, DownloadQueFalhaVoltaAoRepouso) {
    const auto assinatura = assinar(*chave_, pasta_->sub("pacote.exe"), false);
    const auto arquivo = (pasta_->local / "pacote.exe").string();
    gravar(pasta_->local / "pagina.html", "<html>");
    const auto assinatura_pagina = assinar(*chave_, pasta_->sub("pagina.html"), false);
    // Builds a script whose feed offers 0.5.0 and whose package route is rota; a non-empty url
    // replaces the package address and a non-empty signature replaces the default one.
    auto com_pacote = [&](nlohmann::json rota, std::string url = {}, std::string outra_assinatura = {}) {
        auto f = feed("0.5.0", outra_assinatura.empty() ? assinatura : outra_assinatura);
        if (!url.empty())
            f["platforms"]["windows-x86_64-nsis"]["url"] = url;
        return nlohmann::json{{"rotas", {{"/launcher/latest.json", {{"json", f}}}, {"/pacote.exe", rota}}}};
    };
    struct Caso {
        const char* nome;
        nlohmann::json roteiro;
    };
    // Cases: a 404, a body cut after 30,000 of 70,002 bytes, a TLS package route redirected to
    // http, an http package address, and a correctly signed file that is an HTML page, which must
    // still be refused.
    const Caso casos[] = {
        {"package 404", com_pacote({{"status", 404}, {"corpo", "no"}})},
        {"body broken off", com_pacote({{"arquivo", arquivo}, {"cortarApos", 30000}})},
        {"package redirected to plain http", com_pacote({{"redirecionar", portal_http() + "/pacote.exe"}})},
        {"package address plain http", com_pacote({{"arquivo", arquivo}}, portal_http() + "/pacote.exe")},
        {"signed, but not an installer",
         com_pacote({{"arquivo", (pasta_->local / "pagina.html").string()}}, {}, assinatura_pagina)},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        escrever_roteiro(caso.roteiro);
        limpar_pedidos();
        registro_.alterar([](auto& r) { r = {}; });
        atualizacao::atualizar_launcher(registro_, atualizador(chave_->configurada));
        const auto r = registro_.copiar();
        EXPECT_EQ(r.fase, "");
        EXPECT_EQ(r.baixado, 0u);
        EXPECT_EQ(r.total, 0u);
        EXPECT_EQ(r.versao, "0.5.0");
        EXPECT_TRUE(shell_.pedidos().empty());
        EXPECT_TRUE(saida_.codigos.empty());
        // Every request that reached the portal must have used TLS, so the updater never followed
        // the plain-http redirect or address.
        for (const auto& p : pedidos())
            EXPECT_TRUE(p.value("tls", false)) << p.dump();
    }
}

// Counts the package's body bytes that reach the self-updater.
class ClienteContador final : public sistema::ClienteHttp {
public:
    // Wraps a real client and counts the body bytes of package requests before passing each chunk
    // on unchanged.
    explicit ClienteContador(std::shared_ptr<sistema::ClienteHttp> real) : real_(std::move(real)) {}
    orvel::Resultado<void, sistema::FalhaHttp>
    obter(std::string_view url, const sistema::CabecalhosHttp& cabecalhos,
          const std::function<bool(const sistema::RespostaHttp&)>& ao_status,
          const std::function<bool(std::span<const char>)>& ao_pedaco) override {
        // Only URLs ending in ".exe" are counted, so the feed's bytes never enter the total.
        const bool pacote = url.ends_with(".exe");
        return real_->obter(url, cabecalhos, ao_status, [&](std::span<const char> pedaco) {
            if (pacote)
                recebidos += pedaco.size();
            return ao_pedaco(pedaco);
        });
    }
    // Running total across every call on this object; a new counter is made for each case.
    std::uint64_t recebidos = 0;

private:
    std::shared_ptr<sistema::ClienteHttp> real_;
};

// The package size bound, with the Content-Length declared and with a chunked body that declares nothing:
// a package of exactly the maximum is handed over; one byte more is refused like a failed download (before
// any of the body when the size was declared), the record back to idle with the version kept.
TEST_F(Atualizacao, PacoteMaiorQueOMaximoERecusado) {
    const auto assinatura = assinar(*chave_, pasta_->sub("pacote.exe"), false);
    const std::uint64_t tamanho = pacote_->size();
    // "MZ" plus 3 MiB minus 2 random bytes gives a file of exactly 3,145,728 bytes.
    gravar(pasta_->local / "grande.exe", "MZ" + bytes_aleatorios((3u << 20) - 2));
    struct Caso {
        const char* nome;
        const char* arquivo;
        bool sem_tamanho;
        std::uint64_t maximo;
        bool entregue;
    };
    // With tamanho at 70,002, a maximum of 70,002 accepts the package and 70,001 is one byte
    // short; the far cases put a 3 MiB file against a 1 MiB maximum.
    const Caso casos[] = {
        {"declared, at the maximum", "pacote.exe", false, tamanho, true},
        {"undeclared, at the maximum", "pacote.exe", true, tamanho, true},
        {"declared, one byte over", "pacote.exe", false, tamanho - 1, false},
        {"undeclared, one byte over", "pacote.exe", true, tamanho - 1, false},
        {"declared, far over", "grande.exe", false, 1u << 20, false},
        {"undeclared, far over", "grande.exe", true, 1u << 20, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        nlohmann::json rota = {{"arquivo", (pasta_->local / caso.arquivo).string()}};
        // semTamanho has the portal send the body without a Content-Length, so the limit can only
        // be enforced while reading.
        if (caso.sem_tamanho)
            rota["semTamanho"] = true;
        escrever_roteiro(
            {{"rotas",
              {{"/launcher/latest.json", {{"json", feed("0.5.0", assinatura)}}}, {"/pacote.exe", rota}}}});
        shell_.limpar();
        saida_ = {};
        registro_.alterar([](auto& r) { r = {}; });
        auto contador = std::make_shared<ClienteContador>(cliente_teste());
        // Built directly rather than through atualizador() to plug in the counting client and
        // tamanho_maximo; this exit function keeps only the code.
        auto atualizador =
            atualizacao::Atualizador::criar({.enderecos = {portal_tls() + "/launcher/latest.json"},
                                             .chave_publica = chave_->configurada,
                                             .versao_atual = "0.4.8"},
                                            {.http = contador,
                                             .shell = &shell_,
                                             .pasta_temporaria = temporaria_,
                                             .sair = [this](int codigo) { saida_.codigos.push_back(codigo); },
                                             .tamanho_maximo = caso.maximo});
        ASSERT_TRUE(atualizador.ok());

        atualizacao::atualizar_launcher(registro_, *atualizador);

        const auto r = registro_.copiar();
        EXPECT_EQ(r.versao, "0.5.0");
        if (caso.entregue) {
            ASSERT_EQ(shell_.pedidos().size(), 1u);
            EXPECT_EQ(shell_.pedidos()[0].conteudo, *pacote_);
            EXPECT_EQ(saida_.codigos, std::vector<int>{0});
            continue;
        }
        EXPECT_TRUE(shell_.pedidos().empty());
        EXPECT_TRUE(saida_.codigos.empty());
        EXPECT_EQ(r.fase, "");
        EXPECT_EQ(r.baixado, 0u);
        EXPECT_EQ(r.total, 0u);
        // Size of the whole file served in this case, compared below with the bytes that actually
        // arrived.
        const auto inteiro = std::filesystem::file_size(pasta_->local / caso.arquivo);
        // With a declared size no body byte may arrive. Without one, only the far case is checked:
        // 3,145,728 exceeds 2 × 1,048,576, so reading the whole file would show the download was
        // not stopped, whereas one byte over cannot separate an early stop from a full read.
        if (!caso.sem_tamanho) {
            EXPECT_EQ(contador->recebidos, 0u) << "refused on its Content-Length, before the body";
        } else if (inteiro > 2 * caso.maximo) {
            EXPECT_LT(contador->recebidos, inteiro) << "the download stops once past the maximum";
        }
    }
}

// A shell that refuses the start: the one attempt is recorded, no exit happens, and the record
// returns to idle with 0.5.0 kept.
TEST_F(Atualizacao, ShellQueRecusaDeixaOLauncherRodando) {
    escrever_roteiro(roteiro(feed("0.5.0", assinar(*chave_, pasta_->sub("pacote.exe"), false)),
                             pasta_->local / "pacote.exe"));
    shell_.recusar = true;
    atualizacao::atualizar_launcher(registro_, atualizador(chave_->configurada));
    EXPECT_EQ(shell_.pedidos().size(), 1u);
    EXPECT_TRUE(saida_.codigos.empty());
    const auto r = registro_.copiar();
    EXPECT_EQ(r.fase, "");
    EXPECT_EQ(r.versao, "0.5.0");
}

TEST(AtualizadorConfiguracao, EnderecoDoFeedPrecisaSerHttps) {
    for (const char* endereco :
         {"http://127.0.0.1/launcher/latest.json", "ftp://x/latest.json", "https://", "latest.json"}) {
        SCOPED_TRACE(endereco);
        auto criado = atualizacao::Atualizador::criar({.enderecos = {endereco}, .versao_atual = "0.4.8"},
                                                      {.http = cliente_teste()});
        EXPECT_FALSE(criado.ok());
    }
    EXPECT_FALSE(atualizacao::Atualizador::criar({.versao_atual = "0.4.8"}, {.http = cliente_teste()}).ok());
    EXPECT_TRUE(atualizacao::Atualizador::criar(
                    {.enderecos = {"HTTPS://portal.exemplo/launcher/latest.json"}, .versao_atual = "0.4.8"},
                    {.http = cliente_teste()})
                    .ok());

    auto entrada = atualizacao::ler_entrada(
        nlohmann::ordered_json::parse(
            R"({"endpoints":["https://p.exemplo/launcher/latest.json"],"pubkey":"abc"})"),
        "0.4.8");
    ASSERT_TRUE(entrada.ok());
    EXPECT_EQ(entrada->enderecos, std::vector<std::string>{"https://p.exemplo/launcher/latest.json"});
    EXPECT_EQ(entrada->chave_publica, "abc");
    EXPECT_FALSE(
        atualizacao::ler_entrada(nlohmann::ordered_json::parse(R"({"endpoints":"x"})"), "0.4.8").ok());
    EXPECT_FALSE(atualizacao::ler_entrada(nlohmann::ordered_json::parse(R"({"pubkey":5})"), "0.4.8").ok());
}

// --- The progress sequence, seen by a reader thread polling the record as the page does. -----------------

// Watches the record from another thread and keeps every distinct value it sees.
class Leitor {
public:
    // The thread starts in the initializer list; fio_ is declared last so every other member is
    // constructed before ler() begins.
    explicit Leitor(Registro& registro) : registro_(registro), fio_([this] { ler(); }) {}
    // Stops the polling loop and joins, so the Leitor must outlive every caller of esperar,
    // including the HttpEmPedacos and shell hook that hold a reference to it.
    ~Leitor() {
        parar_ = true;
        fio_.join();
    }

    // Waits until the reader has seen this value (a safety time-out keeps a fault from hanging the test).
    void esperar(const std::string& fase, std::uint64_t baixado, std::uint64_t total) {
        std::unique_lock trava(trava_);
        sinal_.wait_for(trava, std::chrono::seconds(10), [&] {
            return !vistos_.empty() && vistos_.back().fase == fase && vistos_.back().baixado == baixado &&
                   vistos_.back().total == total;
        });
    }

    // Copy taken under the lock, readable while the polling thread is still running.
    std::vector<comandos::Atualizacao> vistos() {
        std::lock_guard trava(trava_);
        return vistos_;
    }

private:
    // Busy-polls the record, appending a copy only when phase, downloaded, total or version
    // differs from the last entry, so repeated reads of one state collapse into a single entry.
    // The notify after each poll wakes any esperar.
    void ler() {
        while (!parar_) {
            const auto r = registro_.copiar();
            {
                std::lock_guard trava(trava_);
                if (vistos_.empty() || vistos_.back().fase != r.fase || vistos_.back().baixado != r.baixado ||
                    vistos_.back().total != r.total || vistos_.back().versao != r.versao)
                    vistos_.push_back(r);
            }
            sinal_.notify_all();
            std::this_thread::yield();
        }
    }

    Registro& registro_;
    std::mutex trava_;
    std::condition_variable sinal_;
    std::vector<comandos::Atualizacao> vistos_;
    std::atomic<bool> parar_{false};
    std::thread fio_;
};

// Serves the feed and a package in chunks, letting each chunk go only after the reader saw the previous
// write.
class HttpEmPedacos final : public sistema::ClienteHttp {
public:
    HttpEmPedacos(std::string feed, std::string pacote, std::vector<std::size_t> pedacos, bool com_tamanho,
                  Leitor& leitor)
        : feed_(std::move(feed)), pacote_(std::move(pacote)), pedacos_(std::move(pedacos)),
          com_tamanho_(com_tamanho), leitor_(leitor) {}

    orvel::Resultado<void, sistema::FalhaHttp>
    obter(std::string_view url, const sistema::CabecalhosHttp&,
          const std::function<bool(const sistema::RespostaHttp&)>& ao_status,
          const std::function<bool(std::span<const char>)>& ao_pedaco) override {
        // The feed is served whole with no waits, since the sequence check only covers the package
        // download.
        if (url.ends_with("/latest.json")) {
            ao_status({200, {{"Content-Type", "application/json"}}});
            ao_pedaco(feed_);
            return {};
        }
        // Holds the response until the reader has seen 0 of 0, so the first write cannot be
        // overwritten before it is observed.
        leitor_.esperar("baixando", 0, 0); // written before the request
        sistema::RespostaHttp resposta{200, {}};
        if (com_tamanho_)
            resposta.cabecalhos.push_back({"content-length", "+" + std::to_string(pacote_.size())});
        ao_status(resposta);
        std::size_t enviado = 0;
        // After each chunk, waits until the reader sees the running count: 1000, 2000 and 2500,
        // with the total set to the size only when it was declared, otherwise 0.
        for (auto n : pedacos_) {
            ao_pedaco(std::span<const char>(pacote_.data() + enviado, n));
            enviado += n;
            leitor_.esperar("baixando", enviado, com_tamanho_ ? pacote_.size() : 0);
        }
        return {};
    }

private:
    std::string feed_, pacote_;
    std::vector<std::size_t> pedacos_;
    bool com_tamanho_;
    Leitor& leitor_;
};

TEST_F(Atualizacao, SequenciaDoProgressoVistaPorOutroFio) {
    // A 2,500-byte package, split below into chunks of 1,000, 1,000 and 500.
    const std::string pacote = "MZ" + bytes_aleatorios(2498);
    gravar(pasta_->local / "pequeno.exe", pacote);
    const auto assinatura = assinar(*chave_, pasta_->sub("pequeno.exe"), false);

    for (bool com_tamanho : {true, false}) {
        SCOPED_TRACE(com_tamanho ? "with Content-Length" : "without Content-Length");
        // The total the record should show while downloading: the declared size, or 0 when the
        // body declares none.
        const std::uint64_t total = com_tamanho ? 2500 : 0;
        Registro registro;
        ShellGravador shell;
        std::vector<comandos::Atualizacao> ao_sair;
        {
            Leitor leitor(registro);
            // Blocks the installer start until the reader has seen the installing state, so it
            // cannot be skipped over.
            shell.ao_abrir = [&] {
                leitor.esperar("instalando", 1, 1);
            };
            auto http = std::make_shared<HttpEmPedacos>(feed("0.5.0", assinatura).dump(), pacote,
                                                        std::vector<std::size_t>{1000, 1000, 500},
                                                        com_tamanho, leitor);
            auto atualizador = atualizacao::Atualizador::criar(
                {.enderecos = {"https://portal.exemplo/launcher/latest.json"},
                 .chave_publica = chave_->configurada,
                 .versao_atual = "0.4.8"},
                {.http = http, .shell = &shell, .pasta_temporaria = temporaria_, .sair = [&](int) {
                     ao_sair.push_back(registro.copiar());
                 }});
            ASSERT_TRUE(atualizador.ok());
            // The updater runs on its own thread and is joined here, while the Leitor keeps
            // polling the record alongside it.
            std::thread tarefa([&] { atualizacao::atualizar_launcher(registro, *atualizador); });
            tarefa.join();

            // Only busy states are kept; the idle entries before and after are dropped, and each
            // busy entry must carry version 0.5.0.
            std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> ocupados;
            for (const auto& v : leitor.vistos()) {
                if (!v.fase.empty()) {
                    ocupados.emplace_back(v.fase, v.baixado, v.total);
                    EXPECT_EQ(v.versao, "0.5.0");
                }
            }
            const std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> esperado = {
                {"baixando", 0, 0},
                {"baixando", 1000, total},
                {"baixando", 2000, total},
                {"baixando", 2500, total},
                {"instalando", 1, 1}};
            EXPECT_EQ(ocupados, esperado);
        }
        // Checked after the Leitor's scope closed and its thread was joined: one exit, made while
        // the record showed the installing state.
        ASSERT_EQ(ao_sair.size(), 1u);
        EXPECT_EQ(ao_sair[0].fase, "instalando");
        ASSERT_EQ(shell.pedidos().size(), 1u);
        EXPECT_EQ(shell.pedidos()[0].conteudo, pacote);
    }
}

// --- The Linux shell-open: the file handed to a handler program with the parameters split. -------------

TEST(IniciadorShellLinux, EntregaOArquivoEOsParametrosAoManipulador) {
    // A process-specific folder so concurrent runs do not share the argument file.
    const auto pasta =
        std::filesystem::temp_directory_path() / ("orvel-iniciador-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto registro = pasta / "argumentos.txt";
    ::setenv("ORVEL_REGISTRO_ARGUMENTOS", registro.c_str(), 1);

    auto iniciador = sistema::criar_iniciador_shell(std::filesystem::path(ORVEL_BIN) / "programas" /
                                                    "registra_argumentos");
    // The handler must receive the file path first and then each parameter as a separate argument,
    // with "a b" kept together and \" turned into a plain quote.
    ASSERT_TRUE(iniciador->abrir(pasta / "instalador.exe", R"(/P /UPDATE /R /ARGS "a b" c\"d)").ok());
    // Polls up to 1000 × 10 ms, ten seconds, for the ready marker, since the handler runs on its
    // own after abrir returns.
    for (int i = 0; i < 1000 && !std::filesystem::exists(pasta / "argumentos.txt.pronto"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ler(registro), (pasta / "instalador.exe").string() + "\n/P\n/UPDATE\n/R\n/ARGS\na b\nc\"d\n");

    // Both a handler that does not exist and the system's own opener must report failure for this
    // file here.
    EXPECT_FALSE(sistema::criar_iniciador_shell("/nao/existe/manipulador")->abrir(pasta / "x.exe", "").ok());
    EXPECT_FALSE(sistema::iniciador_shell_do_sistema().abrir(pasta / "x.exe", "").ok());
    std::filesystem::remove_all(pasta);
}

} // namespace
