// The credential store on Windows (Credential Manager, generic credentials).
#include "apoio_win32.hpp"
#include "native/caminho_do_token.hpp"
#include "sistema/cofre.hpp"

#include <windows.h>
// after windows.h, which it needs
#include <gtest/gtest.h>
#include <random>
#include <wincred.h>

namespace {

using sistema::cofre_do_sistema;
using sistema::EntradaCofre;

using apoio::largo;

class CofreWindows : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device r;
        entrada.alvo = "token.Orvel RP Launcher teste " + std::to_string(r());
        entrada.usuario = "token";
        entrada.comentario = "teste do cofre";
    }
    void TearDown() override { CredDeleteW(largo(entrada.alvo).c_str(), CRED_TYPE_GENERIC, 0); }

    std::optional<std::string> ler() {
        auto r = cofre_do_sistema().ler(entrada);
        EXPECT_TRUE(r) << r.erro();
        if (!r || !*r)
            return std::nullopt;
        return std::string(**r);
    }

    EntradaCofre entrada;
};

TEST_F(CofreWindows, GravaLeSubstituiEApaga) {
    EXPECT_EQ(ler(), std::nullopt);
    EXPECT_TRUE(cofre_do_sistema().apagar(entrada)); // nothing stored: still a success

    auto g = cofre_do_sistema().gravar(entrada, "tóken-ü \U0001F3B2");
    ASSERT_TRUE(g) << g.erro();
    EXPECT_EQ(ler(), "tóken-ü \U0001F3B2");

    // The entry as the Credential Manager holds it.
    PCREDENTIALW cred = nullptr;
    ASSERT_TRUE(CredReadW(largo(entrada.alvo).c_str(), CRED_TYPE_GENERIC, 0, &cred));
    EXPECT_EQ(cred->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(cred->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    EXPECT_EQ(cred->Flags, 0u);
    EXPECT_EQ(std::wstring(cred->UserName), L"token");
    const std::wstring segredo = largo("tóken-ü \U0001F3B2");
    ASSERT_EQ(cred->CredentialBlobSize, segredo.size() * 2); // UTF-16 without a terminating NUL
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(cred->CredentialBlob), segredo.size()), segredo);
    CredFree(cred);

    ASSERT_TRUE(cofre_do_sistema().gravar(entrada, "segundo"));
    EXPECT_EQ(ler(), "segundo");
    ASSERT_TRUE(cofre_do_sistema().apagar(entrada));
    EXPECT_EQ(ler(), std::nullopt);
    EXPECT_TRUE(cofre_do_sistema().apagar(entrada));
}

TEST_F(CofreWindows, SegredoVazioELimiteDeTamanho) {
    ASSERT_TRUE(cofre_do_sistema().gravar(entrada, ""));
    EXPECT_EQ(ler(), ""); // the entry exists with an empty secret

    const std::string no_limite = std::string(1278, 'a') + "\U0001F3B2"; // 1280 UTF-16 units, 2560 bytes
    ASSERT_TRUE(cofre_do_sistema().gravar(entrada, no_limite));
    EXPECT_EQ(ler(), no_limite);
    EXPECT_FALSE(cofre_do_sistema().gravar(entrada, std::string(1281, 'b')));
    EXPECT_FALSE(cofre_do_sistema().gravar(entrada, "inv\xc3lido"));
    EXPECT_EQ(ler(), no_limite); // the old secret stays
}

// Written by another program: a secret of odd length, or UTF-16 with a lone surrogate, is not text.
TEST_F(CofreWindows, SegredoQueNaoEhTexto) {
    std::wstring alvo = largo(entrada.alvo);
    std::wstring usuario = L"token";
    for (const std::basic_string<unsigned char>& blob :
         {std::basic_string<unsigned char>{'a', 0, 'b'},
          std::basic_string<unsigned char>{'a', 0, 0x00, 0xD8}}) {
        CREDENTIALW cred{};
        cred.Type = CRED_TYPE_GENERIC;
        cred.TargetName = alvo.data();
        cred.UserName = usuario.data();
        cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
        cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
        cred.CredentialBlob = const_cast<unsigned char*>(blob.data());
        ASSERT_TRUE(CredWriteW(&cred, 0));
        EXPECT_FALSE(cofre_do_sistema().ler(entrada));
    }
    EXPECT_TRUE(cofre_do_sistema().apagar(entrada));
    EXPECT_EQ(ler(), std::nullopt);
}

// The token's way through token_gravar and token_ler with the Credential Manager: the call's argument and
// the store's conversions to and from UTF-16 leave no copy of the token, in either form, in a released
// block.
TEST_F(CofreWindows, CaminhoDoTokenNaoDeixaCopias) {
    const std::string token = "Tk9-vG2qXz7LwP4sRb1NcD8yHf3JmU6eAo5KiW0tQlZxEr-tökén-\U0001F3B2";
    const auto caminho = teste::percorrer_caminho_do_token(cofre_do_sistema(), token);
    teste::conferir_caminho_do_token(caminho, token);

    PCREDENTIALW cred = nullptr; // stored as UTF-16, as the store keeps every token
    ASSERT_TRUE(CredReadW(L"token.Orvel RP Launcher", CRED_TYPE_GENERIC, 0, &cred));
    const std::wstring segredo = largo(token);
    EXPECT_EQ(
        std::wstring(reinterpret_cast<const wchar_t*>(cred->CredentialBlob), cred->CredentialBlobSize / 2),
        segredo);
    CredFree(cred);
    EXPECT_TRUE(token::token_apagar(cofre_do_sistema()));
}

} // namespace
