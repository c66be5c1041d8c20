// The self-update's readers and small rules, as tables: version order, the feed, RFC 3339 dates, Base64,
// minisign texts, the installer's parameters, the package kinds and Content-Length.
#include "atualizacao/atualizacao.hpp"
#include "atualizacao/entrega.hpp"
#include "atualizacao/feed.hpp"
#include "atualizacao/minisign.hpp"
#include "atualizacao/versao.hpp"
#include "definicoes.hpp"
#include "sistema/iniciador_shell.hpp"

#include <gtest/gtest.h>

namespace {

using atualizacao::comparar;
using atualizacao::ler_versao;

// `ler_versao` strips any number of leading lowercase 'v' and keeps pre-release and build suffixes
// as written. The largest 64-bit value is accepted, and one more overflows and is refused. It
// refuses an uppercase V, two or four core numbers, leading zeros in numeric core or pre-release
// parts, empty identifiers, '_' in build metadata, surrounding spaces and a minus sign.
TEST(Versao, LeituraEFormaNormal) {
    struct Caso {
        const char* texto;
        const char* normal; // nullptr: not a version
    };
    const Caso casos[] = {
        {"0.4.8", "0.4.8"},
        {"v0.5.0", "0.5.0"},
        {"vv1.2.3", "1.2.3"},
        {"1.0.0-rc.1+build.5", "1.0.0-rc.1+build.5"},
        {"1.0.0+20261201", "1.0.0+20261201"},
        {"1.0.0-alpha-2.x", "1.0.0-alpha-2.x"},
        {"18446744073709551615.0.0", "18446744073709551615.0.0"},
        {"18446744073709551616.0.0", nullptr},
        {"V1.0.0", nullptr},
        {"1.0", nullptr},
        {"1.0.0.0", nullptr},
        {"01.0.0", nullptr},
        {"1.0.0-01", nullptr},
        {"1.0.0-rc..1", nullptr},
        {"1.0.0-", nullptr},
        {"1.0.0+", nullptr},
        {"1.0.0+b_1", nullptr},
        {" 1.0.0", nullptr},
        {"1.0.0 ", nullptr},
        {"", nullptr},
        {"v", nullptr},
        {"1.-1.0", nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        const auto versao = ler_versao(caso.texto);
        // Presence is checked first; the normal form is compared only for rows that parse.
        ASSERT_EQ(versao.has_value(), caso.normal != nullptr);
        if (versao)
            EXPECT_EQ(versao->texto(), caso.normal);
    }
    // Build identifiers are exempt from the leading-zero rule that refused "1.0.0-01".
    EXPECT_EQ(ler_versao("1.0.0+build-007")->texto(), "1.0.0+build-007")
        << "leading zeros are fine in build parts";
}

// Core numbers compare as numbers, so 0.9.9 < 0.10.0. A pre-release sorts below its release.
// Numeric identifiers compare numerically and below alphanumeric ones. When a shared prefix is
// equal, the longer list wins. Text compares by byte value, so "A" < "a".
TEST(Versao, Ordem) {
    // Each row: a < b.
    const std::pair<const char*, const char*> menores[] = {
        {"0.4.8", "0.5.0"},
        {"0.4.8", "0.4.9"},
        {"0.4.8", "1.0.0"},
        {"0.9.9", "0.10.0"},
        {"1.0.0-alpha", "1.0.0"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta", "1.0.0-beta.2"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},
        {"1.0.0-9", "1.0.0-10"},
        {"1.0.0-99999999999999999999", "1.0.0-a"},
        {"1.0.0-1", "1.0.0-99999999999999999999"},
        {"1.0.0-A", "1.0.0-a"},
        {"0.4.8-rc.1", "0.4.8"},
    };
    // Each pair is checked in both directions. The 20-digit pre-release number still compares
    // numerically, above 1 and below "a", so pre-release numbers are not limited to 64 bits.
    for (const auto& [a, b] : menores) {
        SCOPED_TRACE(std::string(a) + " < " + b);
        const auto va = ler_versao(a), vb = ler_versao(b);
        ASSERT_TRUE(va && vb);
        EXPECT_EQ(comparar(*va, *vb), std::strong_ordering::less);
        EXPECT_EQ(comparar(*vb, *va), std::strong_ordering::greater);
    }
    // Build metadata and a leading 'v' do not affect order.
    for (const auto& [a, b] : {std::pair{"1.0.0+a", "1.0.0+b"}, std::pair{"v1.0.0", "1.0.0"},
                               std::pair{"1.0.0-rc.1+x", "1.0.0-rc.1"}}) {
        SCOPED_TRACE(std::string(a) + " == " + b);
        const auto va = ler_versao(a), vb = ler_versao(b);
        ASSERT_TRUE(va && vb);
        EXPECT_EQ(comparar(*va, *vb), std::strong_ordering::equal);
    }
}

// `ler_feed` prefers the "windows-x86_64-nsis" entry over "windows-x86_64", whatever their order
// in the JSON. Without "platforms" it uses the top-level url and signature, and "name" with a 'v'
// can stand in for "version". A present "platforms", even an empty one, hides the top-level url. A
// malformed entry for any platform refuses the whole feed. Unknown keys are ignored, and notes and
// pub_date may be null but must otherwise have the right type.
TEST(Feed, EscolheAEntradaDaPlataforma) {
    struct Caso {
        const char* nome;
        const char* json;
        const char* versao; // nullptr: unusable
        const char* url;
    };
    const Caso casos[] = {
        {"nsis entry first",
         R"({"version":"0.5.0","platforms":{"windows-x86_64":{"url":"https://a/2","signature":"s2"},
             "windows-x86_64-nsis":{"url":"https://a/1","signature":"s1"}}})",
         "0.5.0", "https://a/1"},
        {"then target and architecture",
         R"({"version":"0.5.0","platforms":{"windows-x86_64":{"url":"https://a/2","signature":"s2"}}})",
         "0.5.0", "https://a/2"},
        {"top-level url and signature", R"({"version":"0.5.0","url":"https://a/3","signature":"s3"})",
         "0.5.0", "https://a/3"},
        {"name in place of version", R"({"name":"v0.5.0","url":"https://a/3","signature":"s3"})", "0.5.0",
         "https://a/3"},
        {"optional keys and unknown ones",
         R"({"version":"0.5.0","notes":"n","pub_date":"2026-12-01T12:00:00.123+03:00","x":[1],
             "url":"https://a/3","signature":"s3"})",
         "0.5.0", "https://a/3"},
        {"null pub_date and notes",
         R"({"version":"0.5.0","notes":null,"pub_date":null,"url":"https://a","signature":"s"})", "0.5.0",
         "https://a"},
        {"other platform only",
         R"({"version":"0.5.0","platforms":{"darwin-aarch64":{"url":"https://a","signature":"s"}}})", nullptr,
         nullptr},
        {"platforms beat top-level url",
         R"({"version":"0.5.0","url":"https://a/3","signature":"s3","platforms":{}})", nullptr, nullptr},
        {"entry without signature",
         R"({"version":"0.5.0","platforms":{"windows-x86_64-nsis":{"url":"https://a"}}})", nullptr, nullptr},
        {"another platform's entry malformed",
         R"({"version":"0.5.0","platforms":{"windows-x86_64-nsis":{"url":"https://a","signature":"s"},"linux":5}})",
         nullptr, nullptr},
        {"url not text", R"({"version":"0.5.0","url":5,"signature":"s"})", nullptr, nullptr},
        {"no version", R"({"url":"https://a","signature":"s"})", nullptr, nullptr},
        {"version not semantic", R"({"version":"0.5","url":"https://a","signature":"s"})", nullptr, nullptr},
        {"version not text", R"({"version":5,"url":"https://a","signature":"s"})", nullptr, nullptr},
        {"pub_date malformed",
         R"({"version":"0.5.0","pub_date":"2026-13-01T00:00:00Z","url":"https://a","signature":"s"})",
         nullptr, nullptr},
        {"pub_date not text", R"({"version":"0.5.0","pub_date":1,"url":"https://a","signature":"s"})",
         nullptr, nullptr},
        {"notes not text", R"({"version":"0.5.0","notes":{},"url":"https://a","signature":"s"})", nullptr,
         nullptr},
        {"platforms not an object", R"({"version":"0.5.0","platforms":[]})", nullptr, nullptr},
        {"array", R"([{"version":"0.5.0"}])", nullptr, nullptr},
        {"not JSON", R"({"version":"0.5.0",)", nullptr, nullptr},
        {"empty", "", nullptr, nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto lido = atualizacao::ler_feed(caso.json);
        // The error text is read only when the feed was refused, so the trace shows why a row
        // failed.
        ASSERT_EQ(lido.ok(), caso.versao != nullptr) << (lido.ok() ? "" : lido.erro());
        if (lido) {
            EXPECT_EQ(lido->versao.texto(), caso.versao);
            EXPECT_EQ(lido->url, caso.url);
        }
    }
}

// Accepted dates include lowercase 't' and 'z', a leap second 60 with a fraction, Feb 29 in leap
// years including 2000, and nine fraction digits.
TEST(Feed, DataRfc3339) {
    for (const char* boa : {"2026-12-01T12:00:00Z", "2026-12-01t12:00:00z", "2024-02-29T23:59:60.5-03:00",
                            "2000-02-29T00:00:00+14:00", "2026-01-31T00:00:00.000000001Z"}) {
        SCOPED_TRACE(boa);
        EXPECT_TRUE(atualizacao::data_rfc3339(boa));
    }
    // Refused: missing time or offset, a space separator, Feb 29 in 2026 and in 1900 (a century
    // year not divisible by 400), April 31, month 0, hour 24, minute 60, second 61, an empty
    // fraction, an offset without a colon or with hour 24, trailing characters and a two-digit
    // year.
    for (const char* ruim :
         {"", "2026-12-01", "2026-12-01T12:00:00", "2026-12-01 12:00:00Z", "2026-02-29T00:00:00Z",
          "1900-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-00-10T00:00:00Z", "2026-12-01T24:00:00Z",
          "2026-12-01T12:60:00Z", "2026-12-01T12:00:61Z", "2026-12-01T12:00:00.Z", "2026-12-01T12:00:00+0300",
          "2026-12-01T12:00:00+24:00", "2026-12-01T12:00:00Z ", "26-12-01T12:00:00Z",
          "2026-12-01T12:00:00+03:00x"}) {
        SCOPED_TRACE(ruim);
        EXPECT_FALSE(atualizacao::data_rfc3339(ruim));
    }
}

// Empty text decodes to no bytes. Padding up to a multiple of four is required.
TEST(Minisign, Base64Estrito) {
    const std::pair<const char*, const char*> bons[] = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"}};
    for (const auto& [texto, bytes] : bons) {
        SCOPED_TRACE(texto);
        const auto lido = atualizacao::base64(texto);
        ASSERT_TRUE(lido);
        EXPECT_EQ(std::string(lido->begin(), lido->end()), bytes);
    }
    // "Zh==" and "Zm9=" are refused because their last character has nonzero unused bits.
    // Whitespace, the URL-safe '-' and '_', and padding that is misplaced or beyond what is needed
    // are also refused.
    for (const char* ruim :
         {"Zg", "Zg=", "Zh==", "Zm9=", "Zm9v\n", " Zm9v", "Zm9v====", "Z===", "Zm-v", "Zm_v", "=Zm9"}) {
        SCOPED_TRACE(ruim);
        EXPECT_FALSE(atualizacao::base64(ruim));
    }
}

TEST(Minisign, ChaveConfiguradaNestaCompilacao) {
    // The compiled-in key must read: a key that does not would refuse every update for good.
    const auto chave = atualizacao::ler_chave_publica(definicoes::chave_atualizacao);
    EXPECT_TRUE(chave.ok()) << (chave.ok() ? "" : chave.erro());
}

// The kind is decided from leading bytes alone, and case matters: "MZ" suffices, but "mz" does
// not. The msi prefix is needed in full, so four of its bytes give no kind. "PK" counts only with
// one of the three pairs shown. Empty input has no kind.
TEST(Entrega, TiposDePacote) {
    using atualizacao::TipoPacote;
    struct Caso {
        std::vector<std::uint8_t> bytes;
        std::optional<TipoPacote> tipo;
    };
    const Caso casos[] = {
        {{'M', 'Z', 0x90, 0}, TipoPacote::executavel},
        {{'M', 'Z'}, TipoPacote::executavel},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}, TipoPacote::msi},
        {{'P', 'K', 3, 4}, TipoPacote::zip},
        {{'P', 'K', 5, 6}, TipoPacote::zip},
        {{'P', 'K', 7, 8}, TipoPacote::zip},
        {{'P', 'K', 1, 2}, std::nullopt},
        {{0xD0, 0xCF, 0x11, 0xE0}, std::nullopt},
        {{'M'}, std::nullopt},
        {{'m', 'z'}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(atualizacao::tipo_do_pacote(caso.bytes), caso.tipo);
}

TEST(Entrega, ParametrosDoInstalador) {
    // With no arguments, the NSIS parameters end at "/ARGS".
    EXPECT_EQ(atualizacao::parametros_nsis({}), "/P /UPDATE /R /ARGS");
    // Quotes are added only for empty text, space, tab or '/'. An embedded quote gets a backslash,
    // and backslashes before it are doubled. Trailing backslashes are doubled only when the
    // argument is wrapped in quotes, as in "C:\minha pasta\", and non-ASCII text passes unchanged.
    const std::pair<const char*, const char*> casos[] = {
        {"--x", "--x"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {"a\tb", "\"a\tb\""},
        {"c/d", R"("c/d")"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\"b)", R"(a\\\"b)"},
        {R"(C:\pasta\)", R"(C:\pasta\)"},
        {R"(C:\minha pasta\)", R"("C:\minha pasta\\")"},
        {R"(x\\y)", R"(x\\y)"},
        {"ação", "ação"},
    };
    for (const auto& [argumento, esperado] : casos) {
        SCOPED_TRACE(argumento);
        const auto entre_aspas = atualizacao::argumento_entre_aspas(argumento);
        EXPECT_EQ(entre_aspas, esperado);
        // And the installer's side reads the argument back whole.
        EXPECT_EQ(sistema::dividir_parametros_windows(entre_aspas), std::vector<std::string>{argumento});
    }
    // Each argument is quoted on its own and joined with single spaces after "/ARGS".
    EXPECT_EQ(atualizacao::parametros_nsis({"a b", "--c"}), R"(/P /UPDATE /R /ARGS "a b" --c)");
    // The MSI path follows "/i", and an empty argument list still gives LAUNCHAPPARGS an empty
    // quoted value.
    EXPECT_EQ(atualizacao::parametros_msi(std::filesystem::path("x.msi"), {}),
              R"(/i x.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
}

// Spaces and tabs separate arguments, and quotes group them. Backslashes are literal unless they
// come before a quote: 2n of them give n and toggle quoting, while 2n+1 give n and a literal
// quote. Inside quotes, "" gives a literal quote. Empty text gives no arguments, but "" gives one
// empty argument.
TEST(Entrega, DivisaoDeParametrosWindows) {
    const std::pair<const char*, std::vector<std::string>> casos[] = {
        {"", {}},
        {"  a\t b  ", {"a", "b"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\b)", {R"(a\b)"}},
        {R"("")", {""}},
        {R"("a""b")", {R"(a"b)"}},
    };
    for (const auto& [texto, esperado] : casos) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(sistema::dividir_parametros_windows(texto), esperado);
    }
}

// The header name matches in any case. The value is decimal digits with one optional '+', up to
// UINT64_MAX; anything else, including a missing header, gives nullopt.
TEST(Atualizador, TamanhoDeclaradoEEnderecos) {
    using C = sistema::CabecalhosHttp;
    EXPECT_EQ(atualizacao::tamanho_declarado(C{{"Content-Length", "2500"}}), 2500u);
    EXPECT_EQ(atualizacao::tamanho_declarado(C{{"content-length", "+2500"}}), 2500u);
    EXPECT_EQ(atualizacao::tamanho_declarado(C{{"CONTENT-LENGTH", "18446744073709551615"}}), UINT64_MAX);
    for (const char* ruim : {"18446744073709551616", "", "+", "-1", "25 00", "0x10", "++1", "1.0"}) {
        SCOPED_TRACE(ruim);
        EXPECT_EQ(atualizacao::tamanho_declarado(C{{"Content-Length", ruim}}), std::nullopt);
    }
    EXPECT_EQ(atualizacao::tamanho_declarado(C{{"Content-Type", "x"}}), std::nullopt);

    // The scheme matches in any case, and the host may be an IP address with a port. Plain http,
    // other schemes, scheme-relative or schemeless text, a missing host (even with a port) and a
    // space in the host are refused.
    for (const char* bom :
         {"https://p.exemplo/launcher/latest.json", "HTTPS://p.exemplo", "https://127.0.0.1:8443/x"})
        EXPECT_TRUE(atualizacao::endereco_https(bom)) << bom;
    for (const char* ruim : {"http://p.exemplo/x", "https://", "https:///x", "https://:443/x", "https://a b/",
                             "ftp://p.exemplo", "//p.exemplo/x", "p.exemplo/x"})
        EXPECT_FALSE(atualizacao::endereco_https(ruim)) << ruim;
}

} // namespace
