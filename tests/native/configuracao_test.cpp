/*
 * Checks the configuration built from the embedded table for the launcher and setup programs: its
 * one window, its identity, the content security policy and the updater settings, and then the
 * permission model. The permission tests list every command and window operation a page could name
 * and ask casca::Permissoes which of them it grants for a window label and a local or remote
 * origin. The result is compared with an exact set. Capabilities are JSON texts added at run time.
 * A rejected one must leave the grants as they were, and a deny entry must win over an allow.
 */
#include "configuracao.hpp"
#include "definicoes.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

// Builds from the embedded table and records a test failure when the result is not ok, so each
// test starts from the same built configuration.
configuracao::Configuracao construir(configuracao::Programa programa) {
    auto c = configuracao::construir(casca::tabela_embutida(), programa);
    EXPECT_TRUE(c.ok());
    return std::move(c).valor();
}

// Every command and window operation a page could name.
std::vector<std::string> todos_os_nomes() {
    // Only names in this list can show up in concedidos, so a grant for any other name would pass
    // unseen; a new command or window operation has to be added here to be checked.
    auto nomes = configuracao::comandos_da_aplicacao();
    for (const char* op : {"close", "minimize", "start_dragging", "maximize", "toggle_maximize", "unmaximize",
                           "set_size", "set_position", "show", "hide", "set_focus", "destroy"})
        nomes.push_back(std::string("plugin:window|") + op);
    for (const char* outro :
         {"plugin:opener|open_url", "plugin:updater|check", "plugin:updater|download_and_install",
          "plugin:event|listen", "plugin:path|resolve_directory"})
        nomes.push_back(outro);
    return nomes;
}

// Asks permitido about each known name for one label and origin kind, and returns the granted ones
// as a sorted set, so comparisons ignore order.
std::set<std::string> concedidos(const casca::Permissoes& p, std::string_view rotulo, bool local) {
    std::set<std::string> saida;
    for (const auto& nome : todos_os_nomes())
        if (p.permitido(nome, rotulo, local))
            saida.insert(nome);
    return saida;
}

// Exactly fifteen names, kept in the order a std::set holds them: the launcher's own commands plus
// the three window operations its page uses.
const std::set<std::string> grants_do_launcher = {"abrir_link",
                                                  "conferir_preparo",
                                                  "instalar_arcanemp",
                                                  "nome_do_computador",
                                                  "plugin:window|close",
                                                  "plugin:window|minimize",
                                                  "plugin:window|start_dragging",
                                                  "portal_url",
                                                  "procurar_arcanemp",
                                                  "progresso_arcanemp",
                                                  "progresso_atualizacao",
                                                  "sessao_arcanemp",
                                                  "token_apagar",
                                                  "token_gravar",
                                                  "token_ler"};

} // namespace

TEST(PoliticaSeguranca, DiretivasNaOrdemFixa) {
    EXPECT_EQ(configuracao::politica_seguranca("cdn.example.com", "http://ipc.localhost",
                                               "https://portal.example.com"),
              "default-src 'self'; img-src 'self' data: https://cdn.example.com; style-src 'self'; font-src "
              "'self'; "
              "script-src 'self'; connect-src 'self' ipc: http://ipc.localhost https://portal.example.com");
}

// The single window "main" starts hidden and undecorated at 1280 by 760, cannot be resized or
// maximized, and is centred.
TEST(Configuracao, JanelaPrincipalEIdentidade) {
    auto c = construir(configuracao::Programa::launcher);
    ASSERT_EQ(c.janelas.size(), 1u);
    const auto& j = c.janelas[0];
    EXPECT_EQ(j.rotulo, "main");
    EXPECT_EQ(j.pagina, "index.html");
    EXPECT_EQ(j.titulo, "Orvel RP");
    EXPECT_EQ(j.largura, 1280.0);
    EXPECT_EQ(j.altura, 760.0);
    EXPECT_TRUE(j.centralizada);
    EXPECT_FALSE(j.redimensionavel || j.maximizavel || j.decoracoes || j.visivel);
    EXPECT_EQ(c.nome_produto, "Orvel-RP-Launcher");
    EXPECT_EQ(c.versao, "0.4.8");
    EXPECT_TRUE(c.identificador.ends_with(".launcher"));
    EXPECT_TRUE(c.objeto_global);
    EXPECT_FALSE(c.icone.has_value()); // this test program carries no icon (the programs do)
}

// Every derived use of a setting agrees with the setting itself.
TEST(Configuracao, DefinicoesConcordamComSeusUsos) {
    const std::string portal = definicoes::portal_url;
    EXPECT_FALSE(portal.ends_with('/'));
    auto c = construir(configuracao::Programa::launcher);
    EXPECT_TRUE(c.politica.ends_with(" " + portal)) << "connect list must name the portal base URL";
    EXPECT_NE(c.politica.find("img-src 'self' data: https://" + std::string(definicoes::host_avatar) + ";"),
              std::string::npos);
    // The updater block is an ordered_json, so comparing dumps also checks the key order:
    // endpoints first, then pubkey.
    EXPECT_EQ(c.atualizador.dump(), nlohmann::ordered_json({{"endpoints", {portal + "/launcher/latest.json"}},
                                                            {"pubkey", definicoes::chave_atualizacao}})
                                        .dump());
    // The update key's length is pinned here, so a truncated or padded key fails this test.
    EXPECT_EQ(std::string(definicoes::chave_atualizacao).size(), 152u);

    // The setup program has an empty public key and no portal in its policy. Its single endpoint
    // is built from setup_portal_url plus the same "/launcher/latest.json" suffix.
    auto setup = construir(configuracao::Programa::setup);
    EXPECT_EQ(setup.atualizador["pubkey"], "");
    EXPECT_EQ(setup.politica.find(portal), std::string::npos);
    EXPECT_EQ(setup.atualizador["endpoints"][0],
              std::string(definicoes::setup_portal_url) + "/launcher/latest.json");
}

// Labels match exactly and by case ("mainx" and "Main" get nothing), and an origin that is not
// local gets no grant even on "main".
TEST(Permissoes, JanelaMainRecebeExatamenteOsQuinze) {
    auto c = construir(configuracao::Programa::launcher);
    EXPECT_EQ(concedidos(c.permissoes, "main", true), grants_do_launcher);
    EXPECT_TRUE(concedidos(c.permissoes, "main", false).empty()) << "remote origins get nothing";
    EXPECT_TRUE(concedidos(c.permissoes, "instalador", true).empty());
    EXPECT_TRUE(concedidos(c.permissoes, "mainx", true).empty());
    EXPECT_TRUE(concedidos(c.permissoes, "Main", true).empty());
}

// In the setup program, the capability added at run time maps "allow-estado-instalador" to
// estado_instalador and "core:window:allow-close" to plugin:window|close. The "instalador" window
// gets exactly these seven, and "main" still gets the launcher's fifteen.
TEST(Permissoes, CapacidadeDoSetupAdicionadaEmExecucao) {
    auto c = construir(configuracao::Programa::setup);
    ASSERT_TRUE(
        c.permissoes
            .adicionar_capacidade(R"({"identifier":"instalador","windows":["instalador"],"permissions":[
                        "core:window:allow-close","core:window:allow-minimize","core:window:allow-start-dragging",
                        "allow-estado-instalador","allow-instalar-launcher","allow-progresso-instalador",
                        "allow-abrir-launcher"]})")
            .ok());
    EXPECT_EQ(concedidos(c.permissoes, "instalador", true),
              (std::set<std::string>{"abrir_launcher", "estado_instalador", "instalar_launcher",
                                     "plugin:window|close", "plugin:window|minimize",
                                     "plugin:window|start_dragging", "progresso_instalador"}));
    EXPECT_EQ(concedidos(c.permissoes, "main", true), grants_do_launcher);
}

// Rejects, in turn, an empty text, a top-level array, an unknown permission, a non-string entry,
// "windows" given as a string and a missing identifier. Because concessoes stays empty after all
// six, no rejected text adds part of its grants.
TEST(Permissoes, CapacidadeInvalidaNaoMudaNada) {
    casca::Permissoes p(configuracao::comandos_da_aplicacao());
    for (const char* texto : {
             "",
             "[]",
             R"({"identifier":"x","windows":["main"],"permissions":["allow-nao-existe"]})",
             R"({"identifier":"x","windows":["main"],"permissions":["allow-token-ler", 3]})",
             R"({"identifier":"x","windows":"main","permissions":["allow-token-ler"]})",
             R"({"windows":["main"],"permissions":["allow-token-ler"]})",
         }) {
        EXPECT_FALSE(p.adicionar_capacidade(texto).ok()) << texto;
    }
    EXPECT_TRUE(p.concessoes().empty());
}

// Capability "a" allows token_ler for every label through "*", and "b" denies it for "main" alone.
// Only main loses it: other labels keep token_ler, and main keeps portal_url.
TEST(Permissoes, NegacaoVenceConcessao) {
    casca::Permissoes p(configuracao::comandos_da_aplicacao());
    ASSERT_TRUE(p.adicionar_capacidade(R"({"identifier":"a","windows":["*"],"permissions":["allow-token-ler",
        "allow-portal-url"]})")
                    .ok());
    ASSERT_TRUE(
        p.adicionar_capacidade(R"({"identifier":"b","windows":["main"],"permissions":["deny-token-ler"]})")
            .ok());
    EXPECT_FALSE(p.permitido("token_ler", "main", true));
    EXPECT_TRUE(p.permitido("token_ler", "outra", true));
    EXPECT_TRUE(p.permitido("portal_url", "main", true));
}

// "*" matches any run of characters, including none ("*" matches "", "m*n" matches "mn"). Without
// a star the whole label must be equal, and the empty pattern matches no non-empty label.
TEST(Permissoes, PadraoDeRotulo) {
    struct Caso {
        const char* padrao;
        const char* rotulo;
        bool casa;
    };
    for (auto [padrao, rotulo, casa] : std::initializer_list<Caso>{{"main", "main", true},
                                                                   {"main", "main2", false},
                                                                   {"*", "", true},
                                                                   {"ma*", "main", true},
                                                                   {"*in", "main", true},
                                                                   {"m*n", "mn", true},
                                                                   {"m*n", "mainx", false},
                                                                   {"", "main", false}})
        EXPECT_EQ(casca::rotulo_casa(padrao, rotulo), casa) << padrao << " / " << rotulo;
}
