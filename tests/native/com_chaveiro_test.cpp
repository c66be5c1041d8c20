// scripts/com-chaveiro, through which `make run` starts the launcher: it keeps the session's Secret Service
// when one already runs with a default keyring it can open, otherwise it runs the launcher on a bus of its
// own with gnome-keyring, and deciding starts nothing. Each case is a session of its own: a private session
// bus (barramento_de_teste.hpp) on which gnome-keyring's installed activation file lets D-Bus start the
// Secret Service on demand, and guarda_token (the launcher's token store) as the command.
#include "native/barramento_de_teste.hpp"
#include "native/falsos_plataforma.hpp"
#include "sistema/processos.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ComChaveiro : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(barramento.ativo()) << barramento.erro();
        ASSERT_TRUE(fs::exists("/usr/share/dbus-1/services/org.freedesktop.secrets.service"))
            << "gnome-keyring's activation file is missing: scripts/install-dependencies installs it";
        fs::create_directories(pasta / "sessao-run");
    }

    sistema::Saida rodar(fs::path programa, std::vector<std::string> argumentos) const {
        sistema::Execucao e;
        e.programa = std::move(programa);
        e.argumentos = std::move(argumentos);
        e.ambiente_extra = {{"DBUS_SESSION_BUS_ADDRESS", barramento.endereco()},
                            {"HOME", (pasta / "casa").string()},
                            {"XDG_RUNTIME_DIR", (pasta / "sessao-run").string()},
                            {"XDG_DATA_HOME", (pasta / "launcher").string()}};
        e.limite = std::chrono::seconds(60);
        auto r = sistema::processos_do_sistema().executar(e);
        EXPECT_TRUE(r) << r.erro();
        return r ? *r : sistema::Saida{};
    }

    // The launcher's store through scripts/com-chaveiro, as `make run` does it.
    sistema::Saida com_chaveiro(std::vector<std::string> acao) const {
        acao.insert(acao.begin(), {(pasta / "chaveiro-run").string(), ORVEL_BIN "/programas/guarda_token"});
        return rodar(ORVEL_RAIZ "/scripts/com-chaveiro", std::move(acao));
    }

    // The store straight on the session's bus.
    sistema::Saida direto(std::vector<std::string> acao) const {
        return rodar(ORVEL_BIN "/programas/guarda_token", std::move(acao));
    }

    // One call on the session's bus, waiting for its answer (exit 0 when it was answered).
    sistema::Saida dbus_send(std::vector<std::string> argumentos) const {
        argumentos.insert(argumentos.begin(),
                          {"--session", "--print-reply=literal", "--reply-timeout=10000"});
        return rodar("/usr/bin/dbus-send", std::move(argumentos));
    }
    bool servico_tem_dono() const {
        return dbus_send({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.GetNameOwner", "string:org.freedesktop.secrets"})
                   .codigo == 0;
    }

    std::string linha_do_proprio(const std::string& motivo) const {
        return "com-chaveiro: " + motivo + ": running on a session bus of its own, with a keyring in " +
               (pasta / "launcher" / "keyrings").string() + "\n";
    }

    falsos::PastaTemporaria pasta;
    // What D-Bus starts on demand gets its home and folders in the test's folder, never the caller's.
    teste::BarramentoDeTeste barramento{{{"HOME", (pasta / "ativado").string()},
                                         {"XDG_RUNTIME_DIR", (pasta / "ativado").string()},
                                         {"XDG_DATA_HOME", (pasta / "ativado" / "dados").string()}}};
};

// The Secret Service could be started on demand but nobody runs it: asking must not start it, and the
// launcher gets a keyring of its own, which keeps the token for the next run.
TEST_F(ComChaveiro, SemServicoRodandoUsaOChaveiroProprioESemIniciarNada) {
    const auto gravado = com_chaveiro({"gravar", "tk-proprio"});
    EXPECT_EQ(gravado.codigo, 0) << gravado.erros;
    EXPECT_EQ(gravado.saida, linha_do_proprio("no Secret Service runs on this session"));
    EXPECT_TRUE(fs::exists(pasta / "launcher" / "keyrings" / "orvel-run.keyring"));
    EXPECT_FALSE(servico_tem_dono()) << "the check started the session's Secret Service";

    const auto lido = com_chaveiro({"ler"});
    EXPECT_EQ(lido.codigo, 0) << lido.erros;
    EXPECT_EQ(lido.saida, linha_do_proprio("no Secret Service runs on this session") + "tk-proprio");
    EXPECT_FALSE(servico_tem_dono());
}

// A Secret Service that D-Bus started on demand (as any program asking for it does) has no keyring it
// could open without a prompt: the launcher still gets its own.
TEST_F(ComChaveiro, ServicoIniciadoSobDemandaSemChaveiroUsaOProprio) {
    ASSERT_EQ(dbus_send({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                         "org.freedesktop.DBus.Peer.Ping"})
                  .codigo,
              0);
    ASSERT_TRUE(servico_tem_dono());
    const auto gravado = com_chaveiro({"gravar", "tk-proprio"});
    EXPECT_EQ(gravado.codigo, 0) << gravado.erros;
    EXPECT_EQ(gravado.saida, linha_do_proprio("the Secret Service of this session has no default keyring"));
}

// A keyring locked by a password would need a prompt that nobody in this session could answer: it is left
// locked, and the launcher gets its own.
TEST_F(ComChaveiro, ChaveiroDaSessaoTrancadoPorSenhaUsaOProprio) {
    // gnome-keyring's own file of an empty keyring "Login" whose password is "segredo".
    const std::string_view com_senha(
        "\x47\x6e\x6f\x6d\x65\x4b\x65\x79\x72\x69\x6e\x67\x0a\x0d\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x05"
        "\x4c\x6f\x67\x69\x6e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x6b\x24\xb5\x57\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x04\x75\x2b\xe9\x7c\x86\x37\x7f\x6e\x42\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10\x4f\x15\x6d\xb2\x8b\xd2\x12"
        "\xc3\xea\xff\xf8\xe5\xdd\x11\xe4\x94",
        105);
    ASSERT_EQ(barramento.iniciar_chaveiro(pasta / "servico", com_senha), "");
    const auto gravado = com_chaveiro({"gravar", "tk-proprio"});
    EXPECT_EQ(gravado.codigo, 0) << gravado.erros;
    EXPECT_EQ(gravado.saida, linha_do_proprio("the default keyring of this session is locked by a password"));

    const auto trancado = dbus_send(
        {"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets/collection/login",
         "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection", "string:Locked"});
    EXPECT_NE(trancado.saida.find("boolean true"), std::string::npos) << trancado.saida << trancado.erros;
}

// A session whose Secret Service already runs with a keyring it can open keeps it: the token lands there.
TEST_F(ComChaveiro, ServicoDaSessaoRodandoEMantido) {
    ASSERT_EQ(barramento.iniciar_chaveiro(pasta / "servico"), "");
    const auto gravado = com_chaveiro({"gravar", "tk-da-sessao"});
    EXPECT_EQ(gravado.codigo, 0) << gravado.erros;
    EXPECT_EQ(gravado.saida, "");
    EXPECT_FALSE(fs::exists(pasta / "launcher" / "keyrings"));

    const auto lido = direto({"ler"});
    EXPECT_EQ(lido.codigo, 0) << lido.erros;
    EXPECT_EQ(lido.saida, "tk-da-sessao");
}

} // namespace
