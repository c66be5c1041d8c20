// The credential store on Linux (libsecret) against a real gnome-keyring.
//
// Set-up, done by the test itself so that it needs nothing from the caller's session:
//   1. a private session bus: `dbus-daemon --session --fork --print-address=1 --print-pid=1` prints the bus
//      address and the daemon's process id, and the test points DBUS_SESSION_BUS_ADDRESS at it before
//      libsecret first connects;
//   2. a keyring written beforehand in a fresh temporary folder (XDG_DATA_HOME): "keyrings/login.keyring"
//      in gnome-keyring's plain-text form (a keyring without a password, which opens without a prompt) and
//      "keyrings/default" naming it as the default collection;
//   3. `gnome-keyring-daemon --start --components=secrets` on that bus, with HOME, XDG_RUNTIME_DIR and
//      XDG_DATA_HOME in the temporary folder. It returns once the daemon serves the bus, with the keyring
//      loaded and the "default" alias set, so the store can be used at once;
//   4. at the end the test stops its bus daemon (by the process id it printed); gnome-keyring leaves when its
//      bus goes away, and the temporary folder is removed.
// Letting `gnome-keyring-daemon --unlock` create the login keyring from a password on standard input is not
// reliable: about one start in ten writes the keyring file but never exposes it on the bus, and every store
// then fails with "Object does not exist at path .../collection/login".
#include "native/caminho_do_token.hpp"
#include "native/variavel_ambiente.hpp"
#include "sistema/cofre.hpp"
#include "sistema/processos.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using sistema::cofre_do_sistema;
using sistema::EntradaCofre;

// Without a Secret Service the store fails, and says why on standard error (the command itself answers
// only its fixed text). Defined before the keyring's suite, so it runs before libsecret has a connection.
TEST(CofreSemServico, AFalhaDizOMotivoNoErroPadrao) {
    VariavelDeAmbiente sem_barramento("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvel-bus");
    VariavelDeAmbiente sem_x("DISPLAY", nullptr);
    EntradaCofre entrada;
    entrada.alvo = "token.Orvel RP Launcher teste sem serviço";
    entrada.usuario = "token";
    const std::string token = "Tk-segredo-que-nao-aparece";

    testing::internal::CaptureStderr();
    const auto gravado = cofre_do_sistema().gravar(entrada, token);
    const auto lido = cofre_do_sistema().ler(entrada);
    const std::string erros = testing::internal::GetCapturedStderr();

    ASSERT_FALSE(gravado);
    ASSERT_FALSE(lido);
    // Each failure's own reason, one line each, as the store answered it.
    EXPECT_NE(erros.find("cofre de credenciais: " + gravado.erro() + "\n"), std::string::npos) << erros;
    EXPECT_NE(erros.find("cofre de credenciais: " + lido.erro() + "\n"), std::string::npos) << erros;
    EXPECT_NE(gravado.erro().find("secret_password_store_sync: "), std::string::npos);
    EXPECT_EQ(erros.find(token), std::string::npos);
}

class CofreLinux : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::random_device r;
        pasta_ = fs::temp_directory_path() / ("orvel-chaveiro-" + std::to_string(r()));
        fs::create_directories(pasta_ / "run");
        fs::permissions(pasta_ / "run", fs::perms::owner_all);

        sistema::Execucao barramento;
        barramento.programa = "/usr/bin/dbus-daemon";
        barramento.argumentos = {"--session", "--fork", "--print-address=1", "--print-pid=1"};
        auto b = sistema::processos_do_sistema().executar(barramento);
        ASSERT_TRUE(b) << b.erro();
        ASSERT_EQ(b->codigo, 0) << b->erros;
        std::istringstream linhas(b->saida);
        std::string endereco;
        std::getline(linhas, endereco);
        linhas >> pid_barramento_;
        ASSERT_FALSE(endereco.empty());
        ASSERT_GT(pid_barramento_, 0);

        const auto chaveiros = pasta_ / "dados" / "keyrings";
        fs::create_directories(chaveiros);
        std::ofstream(chaveiros / "login.keyring") << "[keyring]\ndisplay-name=login\nctime=0\nmtime=0\n"
                                                      "lock-on-idle=false\nlock-after=false\n";
        std::ofstream(chaveiros / "default") << "login";

        sistema::Execucao chaveiro;
        chaveiro.programa = "/usr/bin/gnome-keyring-daemon";
        chaveiro.argumentos = {"--start", "--components=secrets"};
        chaveiro.ambiente_extra = {{"DBUS_SESSION_BUS_ADDRESS", endereco},
                                   {"HOME", pasta_.string()},
                                   {"XDG_RUNTIME_DIR", (pasta_ / "run").string()},
                                   {"XDG_DATA_HOME", (pasta_ / "dados").string()}};
        auto c = sistema::processos_do_sistema().executar(chaveiro);
        ASSERT_TRUE(c) << c.erro();
        ASSERT_EQ(c->codigo, 0) << c->erros;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", endereco.c_str(), 1);
    }

    static void TearDownTestSuite() {
        if (pid_barramento_ > 0)
            ::kill(pid_barramento_, SIGTERM);
        std::error_code ec;
        fs::remove_all(pasta_, ec);
    }

    void SetUp() override {
        if (pid_barramento_ <= 0)
            GTEST_FAIL() << "the keyring could not be started";
        std::random_device r;
        entrada.alvo = "token.Orvel RP Launcher teste " + std::to_string(r());
        entrada.usuario = "token";
        entrada.comentario = "teste do cofre";
    }
    void TearDown() override { (void)cofre_do_sistema().apagar(entrada); }

    std::optional<std::string> ler() {
        auto r = cofre_do_sistema().ler(entrada);
        EXPECT_TRUE(r) << r.erro();
        if (!r || !*r)
            return std::nullopt;
        return std::string(**r);
    }

    EntradaCofre entrada;
    static inline fs::path pasta_;
    static inline pid_t pid_barramento_ = 0;
};

TEST_F(CofreLinux, GravaLeSubstituiEApaga) {
    EXPECT_EQ(ler(), std::nullopt);
    EXPECT_TRUE(cofre_do_sistema().apagar(entrada)); // nothing stored: still a success

    auto g = cofre_do_sistema().gravar(entrada, "tóken-ü \U0001F3B2 \"x\"");
    ASSERT_TRUE(g) << g.erro();
    EXPECT_EQ(ler(), "tóken-ü \U0001F3B2 \"x\"");
    ASSERT_TRUE(cofre_do_sistema().gravar(entrada, "segundo"));
    EXPECT_EQ(ler(), "segundo");

    EntradaCofre outra = entrada;
    outra.alvo += " outra";
    EXPECT_EQ(cofre_do_sistema().ler(outra).valor(), std::nullopt);

    ASSERT_TRUE(cofre_do_sistema().apagar(entrada));
    EXPECT_EQ(ler(), std::nullopt);
    EXPECT_TRUE(cofre_do_sistema().apagar(entrada));
}

TEST_F(CofreLinux, SegredoVazioFicaGuardado) {
    ASSERT_TRUE(cofre_do_sistema().gravar(entrada, ""));
    EXPECT_EQ(ler(), "");
}

TEST_F(CofreLinux, LimiteDeTamanhoEmUnidadesUtf16) {
    // 1278 ASCII units and one character outside the BMP (two units): 1280 units, 2560 bytes.
    const std::string no_limite = std::string(1278, 'a') + "\U0001F3B2";
    ASSERT_TRUE(cofre_do_sistema().gravar(entrada, no_limite));
    EXPECT_EQ(ler(), no_limite);

    const std::string acima = std::string(1279, 'b') + "\U0001F3B2"; // 1281 units
    EXPECT_FALSE(cofre_do_sistema().gravar(entrada, acima));
    EXPECT_FALSE(cofre_do_sistema().gravar(entrada, "inv\xc3lido"));
    EXPECT_EQ(ler(), no_limite); // the old secret stays
}

// The token's way through token_gravar and token_ler with libsecret: the call's argument and the store's
// conversions, writing and reading, leave no copy of the token in a released block.
TEST_F(CofreLinux, CaminhoDoTokenNaoDeixaCopias) {
    const std::string token = "Tk9-vG2qXz7LwP4sRb1NcD8yHf3JmU6eAo5KiW0tQlZxEr-tökén-\U0001F3B2";
    const auto caminho = teste::percorrer_caminho_do_token(cofre_do_sistema(), token);
    teste::conferir_caminho_do_token(caminho, token);
    EXPECT_TRUE(token::token_apagar(cofre_do_sistema()));
}

} // namespace
