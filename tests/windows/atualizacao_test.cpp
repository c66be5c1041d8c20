// The self-update under Wine: the feed and a signed package from the test portal over https (WinHTTP),
// verified with libsodium, and handed to the real shell (ShellExecuteW), which starts the package, a small
// program that records its arguments.
#include "atualizacao/atualizacao.hpp"
#include "native/atualizacao_apoio.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace {

using namespace apoio_atualizacao;

std::string variavel(const char* nome) {
    // An unset variable gives an empty string, so the SetUp check treats unset and empty alike.
    const char* valor = std::getenv(nome);
    return valor ? valor : "";
}

// The portal's https address under the name "localhost", which its certificate also carries: Wine's
// certificate name check does not match IP addresses.
std::string portal_tls() {
    auto url = variavel("ORVEL_PORTAL_TESTE_TLS");
    if (const auto pos = url.find("127.0.0.1"); pos != std::string::npos)
        url.replace(pos, 9, "localhost");
    return url;
}

class AtualizacaoWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(variavel("ORVEL_PORTAL_TESTE_TLS").empty())
            << "run under tests/fixtures/portal/com-portal";
        pasta_ = pasta_portal().sub("atualizacao-windows");
        // Leftovers from an earlier run are removed so that the emptiness check on "tmp" in
        // PacoteAlteradoNaoEIniciado sees only this run.
        std::filesystem::remove_all(pasta_.local);
        std::filesystem::create_directories(pasta_.local / "tmp");
        chave_ = gerar_chave(pasta_, "chave");
        // An empty configured key means key generation failed, and every signature below would be
        // useless.
        ASSERT_FALSE(chave_.configurada.empty()) << "minisign made no key";

        // The package: the recording program itself, a real Windows executable.
        pacote_ = ler(std::filesystem::path(ORVEL_BIN) / "programas" / "registra_argumentos.exe");
        // "MZ" begins every Windows executable header, confirming that a real program was read.
        ASSERT_EQ(pacote_.substr(0, 2), "MZ");
        gravar(pasta_.local / "pacote.exe", pacote_);
        registro_argumentos_ = pasta_.local / "argumentos.txt";
        // The recording program finds its output path through this variable, which the process
        // started by the shell inherits.
        SetEnvironmentVariableW(L"ORVEL_REGISTRO_ARGUMENTOS", registro_argumentos_.c_str());
        limpar_pedidos();
    }

    void servir(const std::string& assinatura, const std::filesystem::path& arquivo) {
        const auto tls = portal_tls();
        // The feed offers 0.5.0 against the current 0.4.8, so an update is due; the package URL
        // uses the TLS host that the certificate check accepts.
        escrever_roteiro(
            {{"rotas",
              {{"/launcher/latest.json",
                {{"json",
                  {{"version", "0.5.0"},
                   {"pub_date", "2026-12-01T12:00:00Z"},
                   {"platforms",
                    {{"windows-x86_64-nsis", {{"url", tls + "/pacote.exe"}, {"signature", assinatura}}}}}}}}},
               {"/pacote.exe", {{"arquivo", pasta_de_local(arquivo)}}}}}});
    }

    // The portal reads its files by their Linux paths.
    std::string pasta_de_local(const std::filesystem::path& arquivo) const {
        // Only the file name is kept, so a served file must lie directly in pasta_.local.
        return pasta_.unix + "/" + arquivo.filename().string();
    }

    atualizacao::Atualizador atualizador() {
        sistema::OpcoesHttp opcoes;
        opcoes.agente = "orvel-rp-launcher/teste";
        opcoes.somente_https = true;
        opcoes.leitura = std::chrono::seconds(10);
        // ORVEL_PORTAL_CA holds a Linux path; it is mapped to its local form so WinHTTP can trust
        // the test portal's certificate.
        opcoes.autoridades = pasta_de_unix(variavel("ORVEL_PORTAL_CA")).local;
        auto criado = atualizacao::Atualizador::criar({.enderecos = {portal_tls() + "/launcher/latest.json"},
                                                       .chave_publica = chave_.configurada,
                                                       .versao_atual = "0.4.8"},
                                                      {.http = sistema::criar_cliente_http(std::move(opcoes)),
                                                       .shell = &sistema::iniciador_shell_do_sistema(),
                                                       .pasta_temporaria = pasta_.local / "tmp",
                                                       .sair = [this](int codigo) {
                                                           codigos_.push_back(codigo);
                                                           // The register is copied at the moment of exit, so
                                                           // the checks see its state when the updater asked to
                                                           // quit.
                                                           ao_sair_ = registro_.copiar();
                                                       }});
        EXPECT_TRUE(criado.ok());
        return std::move(criado).valor();
    }

    bool programa_registrou() {
        const auto pronto = std::filesystem::path(registro_argumentos_.wstring() + L".pronto");
        // Polls for the ".pronto" file beside the record, up to 300 × 100 ms = 30 s.
        for (int i = 0; i < 300 && !std::filesystem::exists(pronto); ++i) // safety net only
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::filesystem::exists(pronto);
    }

    Pasta pasta_;
    Chave chave_;
    std::string pacote_;
    std::filesystem::path registro_argumentos_;
    atualizacao::Registro registro_;
    std::vector<int> codigos_;
    comandos::Atualizacao ao_sair_;
};

TEST_F(AtualizacaoWindows, PacoteAssinadoEIniciadoPeloShellComOsParametrosDeAtualizacao) {
    // Both signature forms are tried with the same key and package.
    for (bool legado : {false, true}) {
        SCOPED_TRACE(legado ? "Ed (legacy)" : "ED (pre-hashed)");
        // The previous round's ".pronto" and exit codes are cleared so the second round proves a
        // fresh start.
        std::filesystem::remove(registro_argumentos_.wstring() + L".pronto");
        codigos_.clear();
        servir(assinar(chave_, pasta_.sub("pacote.exe"), legado), pasta_.local / "pacote.exe");

        atualizacao::atualizar_launcher(registro_, atualizador());

        // Exactly one exit, with code 0.
        EXPECT_EQ(codigos_, std::vector<int>{0});
        EXPECT_EQ(ao_sair_.fase, "instalando");
        EXPECT_EQ(ao_sair_.versao, "0.5.0");
        ASSERT_TRUE(programa_registrou()) << "the shell did not start the installer";
        // One argument per line, in the order the shell passed them.
        EXPECT_EQ(ler(registro_argumentos_), "/P\n/UPDATE\n/R\n/ARGS\n");
    }
}

TEST_F(AtualizacaoWindows, PacoteAlteradoNaoEIniciado) {
    // The signature covers the unaltered package, so it cannot match the altered bytes.
    const auto assinatura = assinar(chave_, pasta_.sub("pacote.exe"), false);
    std::string alterado = pacote_;
    // Flipping the low bit of the middle byte keeps the size and the "MZ" header while changing
    // the content.
    alterado[alterado.size() / 2] ^= 0x01;
    gravar(pasta_.local / "alterado.exe", alterado);
    servir(assinatura, pasta_.local / "alterado.exe");

    atualizacao::atualizar_launcher(registro_, atualizador());

    // The package was requested, so the refusal came at verification rather than from a failed
    // download.
    EXPECT_TRUE(pediu("/pacote.exe"));
    EXPECT_TRUE(codigos_.empty());
    const auto r = registro_.copiar();
    EXPECT_EQ(r.fase, "");
    // Nothing counts as downloaded, and the version comes from the feed alone.
    EXPECT_EQ(r.baixado, 0u);
    EXPECT_EQ(r.versao, "0.5.0");
    EXPECT_TRUE(std::filesystem::is_empty(pasta_.local / "tmp")) << "no installer written, so none started";
}

} // namespace
