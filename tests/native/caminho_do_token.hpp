// The sign-in token's whole way through the bridge and a credential store, with every block released on it
// searched for the token (blocos_liberados.hpp, which this header brings in: include it in one file of a
// test program only): the page's token_gravar message (the shell reads the call's argument, the store
// converts the token for writing), then token_ler (the store converts what it read, the answer is made).
#pragma once

#include "casca/ponte.hpp"
#include "native/blocos_liberados.hpp"
#include "native/janela_falsa.hpp"
#include "token/token.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>

namespace teste {

struct CaminhoDoToken {
    int blocos_com_token = 0;
    std::size_t blocos_vistos = 0;
    std::string resposta_gravar; // the envelopes the page gets
    std::string resposta_ler;
};

// `token` goes into the message as it is: it must need no JSON escape.
inline CaminhoDoToken percorrer_caminho_do_token(const sistema::Cofre& cofre, std::string_view token) {
    casca::Permissoes permissoes({"token_gravar", "token_ler"});
    EXPECT_TRUE(permissoes.adicionar_capacidade(
        R"({"identifier":"p","windows":["main"],"permissions":["allow-token-gravar","allow-token-ler"]})"));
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
    JanelaFalsa janela{"main"};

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
    CaminhoDoToken caminho;
    {
        VigiaDeBlocos vigia(token);
        ponte.receber(janela, true, gravar, respondedor(resposta_gravar));
        ponte.receber(janela, true, ler, respondedor(resposta_ler));
        vigia.parar();
        caminho.blocos_com_token = vigia.blocos_com_segredo();
        caminho.blocos_vistos = vigia.blocos_vistos();
    }
    caminho.resposta_gravar = resposta_gravar;
    caminho.resposta_ler = resposta_ler;
    return caminho;
}

// What every store must give on the way: both calls answered, the token read back, no copy of it left in a
// released block (and blocks were seen, so the search ran).
inline void conferir_caminho_do_token(const CaminhoDoToken& caminho, std::string_view token) {
    EXPECT_EQ(caminho.blocos_com_token, 0);
    EXPECT_GT(caminho.blocos_vistos, 0u);
    EXPECT_EQ(caminho.resposta_gravar, R"({"ok":true,"valor":null})");
    EXPECT_EQ(caminho.resposta_ler, R"({"ok":true,"valor":")" + std::string(token) + "\"}");
}

} // namespace teste
