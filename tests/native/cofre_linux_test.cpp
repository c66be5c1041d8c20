// The credential store on Linux (libsecret) against a real gnome-keyring, on a private session bus with a
// keyring without a password that the test writes itself (barramento_de_teste.hpp).
#include "native/barramento_de_teste.hpp"
#include "native/caminho_do_token.hpp"
#include "native/variavel_ambiente.hpp"
#include "sistema/cofre.hpp"
#include "sistema/processos.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>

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
        barramento_ = std::make_unique<teste::BarramentoDeTeste>();
        ASSERT_TRUE(barramento_->ativo()) << barramento_->erro();
        const std::string erro = barramento_->iniciar_chaveiro(pasta_);
        ASSERT_EQ(erro, "");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", barramento_->endereco().c_str(), 1);
        pronto_ = true;
    }

    static void TearDownTestSuite() {
        barramento_.reset();
        std::error_code ec;
        fs::remove_all(pasta_, ec);
    }

    void SetUp() override {
        if (!pronto_)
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
    static inline std::unique_ptr<teste::BarramentoDeTeste> barramento_;
    static inline bool pronto_ = false;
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
