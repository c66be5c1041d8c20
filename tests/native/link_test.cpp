#include "definicoes.hpp"
#include "falsos_plataforma.hpp"
#include "link/link.hpp"

#include <gtest/gtest.h>

namespace {

const links::Regras regras{"https://portal.exemplo.com.br", "https://discord.gg/arcanemp4u",
                           "https://arcane.mp/"};

// One table row: a label for SCOPED_TRACE, the text under test and whether it must be admitted.
struct Caso {
    const char* nome;
    std::string texto;
    bool admitido;
};

TEST(LinkPermitido, TabelaDeExemplos) {
    // The refused rows pin each rule's edges: letter case, a prefix that runs on into another host
    // or an "@", blanks, controls, Unicode separators and malformed UTF-8 anywhere in the text,
    // and an entry port of one to five digits. The NUL row is built with an explicit length of 33
    // so that the "\0" and the final "b" stay in the string.
    const std::vector<Caso> casos = {
        // Admitted.
        {"entrada com IPv4, porta de 4 dígitos, ticket misto", "arcanemp://192.168.0.10:7777?ticket=Ab_9-zZ",
         true},
        {"entrada com nome, porta de 1 dígito, ticket de 1 caractere",
         "arcanemp://srv-1.orvel.example:7?ticket=x", true},
        {"porta 0 e 99999 passam", "arcanemp://h:0?ticket=t", true},
        {"porta 99999", "arcanemp://h:99999?ticket=t", true},
        {"portal seguido de /jogador", "https://portal.exemplo.com.br/jogador", true},
        {"portal seguido de /jogador/carta", "https://portal.exemplo.com.br/jogador/carta", true},
        {"portal seguido só de /", "https://portal.exemplo.com.br/", true},
        {"portal com página de verificação", "https://portal.exemplo.com.br/dispositivo?codigo=ABCD-1234",
         true},
        {"convite exato", "https://discord.gg/arcanemp4u", true},
        {"site do ArcaneMP com caminho", "https://arcane.mp/downloads/cliente", true},
        {"site do ArcaneMP sozinho", "https://arcane.mp/", true},
        // Refused.
        {"vazio", "", false},
        {"portal com espaço no fim", "https://portal.exemplo.com.br/jogador ", false},
        {"portal com tab no caminho", "https://portal.exemplo.com.br/jo\tgador", false},
        {"portal com aspas no caminho", "https://portal.exemplo.com.br/jo\"gador", false},
        {"portal com espaço Unicode", "https://portal.exemplo.com.br/a\u00A0b", false},
        {"portal com separador de linha", "https://portal.exemplo.com.br/a\u2028b", false},
        {"portal com NUL", std::string("https://portal.exemplo.com.br/a\0b", 33), false},
        {"portal com controle C1", "https://portal.exemplo.com.br/a\u0085b", false},
        {"portal com DEL", "https://portal.exemplo.com.br/a\x7F", false},
        {"UTF-8 mal formado", "https://portal.exemplo.com.br/\xC3", false},
        {"entrada sem ?ticket=", "arcanemp://h:7777", false},
        {"entrada sem ticket", "arcanemp://h:7777?ticket=", false},
        {"entrada sem host", "arcanemp://:7777?ticket=t", false},
        {"entrada sem porta", "arcanemp://h:?ticket=t", false},
        {"entrada sem dois-pontos", "arcanemp://h?ticket=t", false},
        {"porta de 6 dígitos", "arcanemp://h:123456?ticket=t", false},
        {"/ na porta", "arcanemp://h:77/7?ticket=t", false},
        {"letra na porta", "arcanemp://h:77a?ticket=t", false},
        {"_ no host", "arcanemp://meu_host:7777?ticket=t", false},
        {"host entre colchetes", "arcanemp://[::1]:7777?ticket=t", false},
        {"host IPv6 sem colchetes", "arcanemp://::1:7777?ticket=t", false},
        {"+ no ticket", "arcanemp://h:1?ticket=a+b", false},
        {"& no ticket", "arcanemp://h:1?ticket=a&b", false},
        {"= no ticket", "arcanemp://h:1?ticket=a=b", false},
        {"? no ticket", "arcanemp://h:1?ticket=a?b", false},
        {"segundo ?ticket= no ticket", "arcanemp://h:1?ticket=a?ticket=b", false},
        {"% no ticket", "arcanemp://h:1?ticket=a%20", false},
        {"esquema em maiúsculas", "ARCANEMP://h:1?ticket=t", false},
        {"esquema com caixa mista", "Arcanemp://h:1?ticket=t", false},
        {"entrada que também começa como o site não escapa da gramática", "arcanemp://h:1?ticket=t/", false},
        {"convite com um caractere a mais", "https://discord.gg/arcanemp4uX", false},
        {"convite com um caractere a menos", "https://discord.gg/arcanemp4", false},
        {"convite em outra caixa", "https://discord.gg/ArcaneMP4u", false},
        {"portal sem /", "https://portal.exemplo.com.br", false},
        {"portal com maiúscula no esquema", "HTTPS://portal.exemplo.com.br/jogador", false},
        {"portal com maiúscula no host", "https://Portal.exemplo.com.br/jogador", false},
        {"host que só começa como o portal", "https://portal.exemplo.com.br.mal.example/", false},
        {"portal com @ colado no host", "https://portal.exemplo.com.br@mal.example/", false},
        {"site do ArcaneMP sem a barra", "https://arcane.mp", false},
        {"outro endereço web", "https://exemplo.com/", false},
        {"http do portal", "http://portal.exemplo.com.br/jogador", false},
        {"endereço file:", "file:///C:/Windows/System32/calc.exe", false},
        {"caminho do Windows", "C:\\Windows\\System32\\calc.exe", false},
    };
    for (const auto& caso : casos) {
        // Labels any failure with the row's name, and the text is streamed as well, so one failing
        // row can be found among the many.
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(links::link_permitido(caso.texto, regras), caso.admitido) << caso.texto;
    }
}

// The portal setting is normalised before use, and empty settings must not turn into prefixes that
// match everything.
TEST(LinkPermitido, RegrasDoPortal) {
    // Trailing "/" of the setting are cut before the prefix test.
    const links::Regras com_barras{"https://portal.exemplo.com.br//", regras.convite_arcanemp,
                                   regras.site_arcanemp};
    EXPECT_TRUE(links::link_permitido("https://portal.exemplo.com.br/jogador", com_barras));
    // Trimming "//" leaves the bare portal, which still needs a following "/", so the host alone
    // stays refused.
    EXPECT_FALSE(links::link_permitido("https://portal.exemplo.com.br", com_barras));
    // Empty settings admit nothing by their rule.
    const links::Regras vazias{"", "", ""};
    // An empty prefix would match any of these texts; each must be refused.
    for (const char* texto : {"/", "https://x/", "a"})
        EXPECT_FALSE(links::link_permitido(texto, vazias)) << texto;
    // The entry grammar does not come from Regras, so it passes even with all three settings
    // empty.
    EXPECT_TRUE(links::link_permitido("arcanemp://h:1?ticket=t", vazias));
}

// The overload without Regras uses the definicoes values: portal plus a path is admitted, the bare
// portal is not, the invite must match exactly and the site works as a prefix.
TEST(LinkPermitido, ValoresDoProgramaSaoOsDasDefinicoes) {
    const std::string portal = definicoes::portal_url;
    EXPECT_TRUE(links::link_permitido(portal + "/jogador"));
    EXPECT_FALSE(links::link_permitido(portal));
    EXPECT_TRUE(links::link_permitido(definicoes::convite_arcanemp));
    EXPECT_TRUE(links::link_permitido(std::string(definicoes::site_arcanemp) + "x"));
}

// The opener must be reached only for admitted links, and the two error texts tell a refusal apart
// from an opener failure.
TEST(AbrirLink, SoEntregaOQueALista) {
    falsos::Abridor abridor;
    auto recusado = links::abrir_link(abridor, "https://exemplo.com/", regras);
    ASSERT_FALSE(recusado.ok());
    EXPECT_EQ(recusado.erro(), "Este link não pode ser aberto pelo launcher.");
    // The refusal happens before the opener is called, so nothing was recorded.
    EXPECT_TRUE(abridor.abertos.empty());

    const std::string entrada = "arcanemp://127.0.0.1:7777?ticket=abc";
    EXPECT_TRUE(links::abrir_link(abridor, entrada, regras).ok());
    EXPECT_EQ(abridor.abertos, std::vector<std::string>{entrada});

    abridor.aceitar = false; // e.g. no handler registered for the scheme
    // The same admitted link now fails inside the opener, so the message is the failure one, not
    // the refusal one.
    auto falhou = links::abrir_link(abridor, entrada, regras);
    ASSERT_FALSE(falhou.ok());
    EXPECT_EQ(falhou.erro(), "Não foi possível abrir o link.");
}

} // namespace

namespace {

// Runs responder_abrir_link end to end through a fake call, covering a bad argument, a refused
// link, an opened link and an opener failure, each read from the recorded answer.
TEST(ComandoAbrirLink, RespostasPelaChamada) {
    falsos::Abridor abridor;
    falsos::Resposta resposta;

    // An empty object and a number for url both give the invalid-args error; only the shared
    // leading text is checked.
    for (const auto& argumentos : {nlohmann::json::object(), nlohmann::json{{"url", 3}}}) {
        auto sem_url = falsos::chamada("abrir_link", argumentos, resposta);
        links::responder_abrir_link(sem_url, abridor);
        EXPECT_EQ(resposta.sucesso, false);
        EXPECT_NE(resposta.json.find("invalid args `url` for command `abrir_link`"), std::string::npos);
    }

    auto recusado = falsos::chamada("abrir_link", {{"url", "file:///C:/x.exe"}}, resposta);
    links::responder_abrir_link(recusado, abridor);
    EXPECT_EQ(resposta.sucesso, false);
    // The error comes back as a JSON string, so the quotes are part of the expected text.
    EXPECT_EQ(resposta.json, "\"Este link não pode ser aberto pelo launcher.\"");
    EXPECT_TRUE(abridor.abertos.empty());

    const std::string convite = definicoes::convite_arcanemp;
    auto aceito = falsos::chamada("abrir_link", {{"url", convite}}, resposta);
    links::responder_abrir_link(aceito, abridor);
    EXPECT_EQ(resposta.sucesso, true);
    // Success resolves with no value, which is serialised as "null".
    EXPECT_EQ(resposta.json, "null");
    EXPECT_EQ(abridor.abertos, std::vector<std::string>{convite});

    abridor.aceitar = false;
    auto falhou = falsos::chamada("abrir_link", {{"url", convite}}, resposta);
    links::responder_abrir_link(falhou, abridor);
    EXPECT_EQ(resposta.sucesso, false);
    EXPECT_EQ(resposta.json, "\"Não foi possível abrir o link.\"");
}

} // namespace
