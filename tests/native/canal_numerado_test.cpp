// The numbered page channel of the WebView2 web view: the shell's reading of a call, and the page's side
// (the global object over a stand-in window.chrome.webview) run by node, with answers out of order.
#include "casca/canal_numerado.hpp"
#include "casca/objeto_global.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The page's side: the global object's script over a channel that records what is posted and lets the
// harness answer; prints what was posted and how each promise settled.
constexpr const char* inicio_harness = R"js(
const ouvintes = [];
const enviadas = [];
globalThis.window = globalThis;
globalThis.document = { addEventListener() {} };
window.chrome = { webview: {
  addEventListener: (tipo, ouvinte) => { if (tipo === 'message') ouvintes.push(ouvinte); },
  postMessage: (texto) => enviadas.push(texto),
} };
)js";

// The three calls post numbered messages 1, 2 and 3 in call order. The answers then arrive out of
// order: one for number 9, which no call made; one whose data is not text; and a second answer for
// 1. So only the number decides which promise settles, and since a promise settles once, the
// repeated 1 cannot replace "a".
constexpr const char* fim_harness = R"js(
const casca = window.__CASCA__;
const chamadas = [
  casca.invoke('eco', { texto: 'a' }),
  casca.invoke('tarde'),
  casca.janelaAtual.close(),
];
const responder = (texto) => ouvintes.forEach((ouvinte) => ouvinte({ data: texto }));
responder('2 {"ok":false,"valor":"recusado"}');
responder('9 {"ok":true,"valor":"de ninguém"}');
responder({ nao: 'texto' });
responder('1 {"ok":true,"valor":"a"}');
responder('1 {"ok":true,"valor":"repetida"}');
responder('3 {"ok":true,"valor":null}');
const resultados = await Promise.allSettled(chamadas);
console.log(JSON.stringify({ enviadas, resultados: resultados.map((r) => [r.status, r.value ?? r.reason ?? null]) }));
)js";

} // namespace

// A call is a positive decimal number, one space, then the message, which may be empty ("7 " gives
// 7 and ""). Fifteen digits are read and sixteen refused. Zero, a leading space, a missing space,
// a sign and a bare message are refused as well.
TEST(CanalNumerado, LeituraDeUmaChamada) {
    struct Caso {
        const char* texto;
        std::optional<std::uint64_t> numero;
        const char* mensagem;
    };
    const Caso casos[] = {
        {R"(1 {"comando":"eco"})", 1, R"({"comando":"eco"})"},
        {"123456789012345 x", 123456789012345ull, "x"},
        {"7 ", 7, ""},
        {"1234567890123456 x", std::nullopt, ""}, // more digits than the page ever counts
        {"0 x", std::nullopt, ""},
        {" 1 x", std::nullopt, ""},
        {"1x {}", std::nullopt, ""},
        {"-1 {}", std::nullopt, ""},
        {R"({"comando":"eco"})", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& caso : casos) {
        auto pedido = casca::ler_pedido_numerado(caso.texto);
        // ASSERT stops the loop at the first case whose acceptance differs, naming it, before the
        // optional is read below.
        ASSERT_EQ(pedido.has_value(), caso.numero.has_value()) << caso.texto;
        if (pedido) {
            EXPECT_EQ(pedido->numero, *caso.numero);
            EXPECT_EQ(pedido->mensagem, caso.mensagem);
        }
    }
    // The answer goes back with the same number, one space, then the envelope.
    EXPECT_EQ(casca::resposta_numerada(42, R"({"ok":true,"valor":null})"), R"(42 {"ok":true,"valor":null})");
}

TEST(CanalNumerado, APaginaRecebeCadaRespostaNaSuaPromessa) {
    // The .mjs extension makes node run the harness as a module, which its top-level await needs;
    // the process id keeps concurrent runs from sharing a file.
    const fs::path harness = fs::temp_directory_path() / ("orvel-canal-" + std::to_string(getpid()) + ".mjs");
    {
        std::ofstream arquivo(harness);
        arquivo << inicio_harness
                << casca::script_objeto_global("main", casca::enviar_numerado_js("window.chrome.webview"))
                << fim_harness;
    }
    std::string saida;
    // Standard error is folded into the output so a node failure shows in the messages below; if
    // popen fails, the empty output fails the parse check.
    if (FILE* processo = popen(("node " + harness.string() + " 2>&1").c_str(), "r")) {
        char bloco[4096];
        while (std::size_t lidos = std::fread(bloco, 1, sizeof bloco, processo))
            saida.append(bloco, lidos);
        EXPECT_EQ(pclose(processo), 0) << saida;
    }
    fs::remove(harness);
    // With no callback and exceptions off, bad output gives a discarded value instead of throwing.
    const auto resultado = nlohmann::json::parse(saida, nullptr, false);
    ASSERT_FALSE(resultado.is_discarded()) << saida;
    EXPECT_EQ(resultado["enviadas"], nlohmann::json::parse(R"([
        "1 {\"comando\":\"eco\",\"argumentos\":{\"texto\":\"a\"}}",
        "2 {\"comando\":\"tarde\"}",
        "3 {\"comando\":\"plugin:window|close\"}"])"));
    EXPECT_EQ(resultado["resultados"], nlohmann::json::parse(R"([
        ["fulfilled", "a"],
        ["rejected", "recusado"],
        ["fulfilled", null]])"));
}
