// The bridge's texts: no block released on the token's way through the bridge still holds the token.
// This program replaces the global operator new and delete, so that every block can be searched for the
// token just before it is released (reading memory that is still owned, never memory already freed).
#include "casca/ponte.hpp"
#include "casca/texto_ponte.hpp"
#include "native/casca_falsa.hpp"
#include "native/falsos_plataforma.hpp"
#include "token/token.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string_view>

namespace {

// The block's size is kept in front of it.
constexpr std::size_t cabeca = alignof(std::max_align_t);

// What the replaced delete looks for while `vigiando` is set: pieces of the token, so that a block holding
// only a part of it (the start of a text that grew) counts as well.
bool vigiando = false;
std::string_view procurado;
constexpr std::size_t pedaco = 8;
int blocos_com_token = 0;
std::size_t blocos_vistos = 0;

void examinar(const char* bloco, std::size_t tamanho) {
    ++blocos_vistos;
    const std::string_view conteudo(bloco, tamanho);
    for (std::size_t i = 0; i + pedaco <= procurado.size(); i += pedaco) {
        if (conteudo.find(procurado.substr(i, pedaco)) != std::string_view::npos) {
            ++blocos_com_token;
            return;
        }
    }
}

} // namespace

void* operator new(std::size_t tamanho) {
    auto* base = static_cast<char*>(std::malloc(tamanho + cabeca));
    if (!base)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(base) = tamanho;
    return base + cabeca;
}
void* operator new[](std::size_t tamanho) {
    return operator new(tamanho);
}
void* operator new(std::size_t tamanho, const std::nothrow_t&) noexcept {
    try {
        return operator new(tamanho);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t tamanho, const std::nothrow_t& nt) noexcept {
    return operator new(tamanho, nt);
}
void operator delete(void* bloco) noexcept {
    if (!bloco)
        return;
    char* base = static_cast<char*>(bloco) - cabeca;
    if (vigiando)
        examinar(static_cast<const char*>(bloco), *reinterpret_cast<std::size_t*>(base));
    std::free(base);
}
void operator delete[](void* bloco) noexcept {
    operator delete(bloco);
}
void operator delete(void* bloco, std::size_t) noexcept {
    operator delete(bloco);
}
void operator delete[](void* bloco, std::size_t) noexcept {
    operator delete(bloco);
}
void operator delete(void* bloco, const std::nothrow_t&) noexcept {
    operator delete(bloco);
}
void operator delete[](void* bloco, const std::nothrow_t&) noexcept {
    operator delete(bloco);
}

namespace {

const std::string_view token = "Tk9-vG2qXz7LwP4sRb1NcD8yHf3JmU6eAo5KiW0tQlZxEr";

// Counts the blocks released while it lives that still hold a piece of the token.
class Vigia {
public:
    Vigia() {
        procurado = token;
        blocos_com_token = 0;
        blocos_vistos = 0;
        vigiando = true;
    }
    ~Vigia() { vigiando = false; }
};

TEST(TextoPonte, BlocosLiberadosJaEstaoZerados) {
    // The searching delete finds the token in a plain string that grew (and so the search can fail)...
    {
        Vigia vigia;
        {
            std::string comum;
            for (char c : token)
                comum += c;
        }
        vigiando = false;
        EXPECT_GT(blocos_com_token, 0);
    }
    // ...and in none of the blocks a bridge text leaves behind, growing or going.
    Vigia vigia;
    {
        casca::TextoPonte texto;
        for (char c : token)
            texto += c;
        casca::JsonPonte json = casca::JsonPonte::object();
        json["token"] = texto;
        json["lista"].push_back(texto);
    }
    vigiando = false;
    EXPECT_EQ(blocos_com_token, 0);
    EXPECT_GT(blocos_vistos, 3u);
}

TEST(TextoPonte, CaminhoDoTokenPelaPonteNaoDeixaCopias) {
    casca::Permissoes permissoes({"token_gravar", "token_ler"});
    ASSERT_TRUE(permissoes.adicionar_capacidade(
        R"({"identifier":"p","windows":["main"],"permissions":["allow-token-gravar","allow-token-ler"]})"));
    falsos::Cofre cofre;
    casca::TabelaComandos comandos = [&cofre](casca::Chamada& chamada) {
        if (chamada.comando == "token_gravar")
            token::responder_gravar(chamada, cofre);
        else if (chamada.comando == "token_ler")
            token::responder_ler(chamada, cofre);
        else
            return false;
        return true;
    };
    const casca::Ponte ponte{permissoes, std::make_shared<casca::EstadoGerenciado>(), comandos};
    teste::JanelaFalsa janela{"main"};

    casca::TextoPonte gravar = R"({"comando":"token_gravar","argumentos":{"token":")";
    gravar.append(token);
    gravar += "\"}}";
    const casca::TextoPonte ler = R"({"comando":"token_ler"})";
    casca::TextoPonte resposta_gravar, resposta_ler;
    const auto respondedor = [](casca::TextoPonte& destino) {
        return casca::Respondedor([&destino](bool sucesso, casca::TextoPonte json) {
            destino = casca::envelope_resposta(sucesso, json);
        });
    };
    {
        Vigia vigia;
        ponte.receber(janela, true, gravar, respondedor(resposta_gravar));
        ponte.receber(janela, true, ler, respondedor(resposta_ler));
    }
    EXPECT_EQ(blocos_com_token, 0);
    EXPECT_GT(blocos_vistos, 0u);

    EXPECT_EQ(resposta_gravar, R"({"ok":true,"valor":null})");
    EXPECT_EQ(std::string(resposta_ler), R"({"ok":true,"valor":")" + std::string(token) + "\"}");
    EXPECT_EQ(cofre.entradas["token.Orvel RP Launcher"], token);
}

TEST(TextoPonte, ConversoesUtf16) {
    const std::u16string com_par = u"tökén 🎮";
    EXPECT_EQ(casca::utf8_da_ponte(com_par), "tökén 🎮");
    EXPECT_EQ(std::u16string(casca::utf16_da_ponte("tökén 🎮")), com_par);
    // An unpaired surrogate, and ill-formed UTF-8, become U+FFFD.
    EXPECT_EQ(casca::utf8_da_ponte(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\uFFFDb");
    EXPECT_EQ(casca::utf8_da_ponte(std::u16string(1, char16_t(0xDC00))), "\uFFFD");
    EXPECT_EQ(std::u16string(casca::utf16_da_ponte("a\xFF"
                                                   "b\xC3")),
              u"a\uFFFDb\uFFFD");
}

TEST(TextoPonte, TextoJsonComoODoNlohmann) {
    const nlohmann::json valores[] = {
        nullptr, "tok\"ção\n", 18446744073709551615u,
        -5,      1.5,          nlohmann::json::parse(R"({"b":[1,{"a":null}],"a":"\u0001"})")};
    for (const auto& valor : valores)
        EXPECT_EQ(std::string(casca::texto_json(valor)), valor.dump());
    EXPECT_EQ(casca::texto_json(nlohmann::json(std::string("a\xFF"))), "\"a\uFFFD\"");
    nlohmann::ordered_json registro;
    registro["z"] = 1;
    registro["a"] = "é";
    EXPECT_EQ(casca::texto_json(registro), R"({"z":1,"a":"é"})");
}

} // namespace
