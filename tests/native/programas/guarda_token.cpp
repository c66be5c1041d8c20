// The launcher's token store from the command line, for the tests of scripts/com-chaveiro:
//   guarda_token gravar TOKEN   stores TOKEN and reads it back; exit 0 when the read gives it unchanged
//   guarda_token ler            prints the stored token, or nothing; exit 1 when there is none
// A failure of the store is said on standard error by the store itself.
#include "sistema/cofre.hpp"
#include "token/token.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view acao = argc > 1 ? argv[1] : "";
    const auto& cofre = sistema::cofre_do_sistema();
    if (acao == "gravar" && argc == 3) {
        if (!token::token_gravar(cofre, argv[2])) {
            std::fputs("guarda_token: token_gravar failed\n", stderr);
            return 1;
        }
        const auto lido = token::token_ler(cofre);
        return lido && lido->ver() == argv[2] ? 0 : 1;
    }
    if (acao == "ler" && argc == 2) {
        const auto lido = token::token_ler(cofre);
        if (!lido)
            return 1;
        std::fwrite(lido->ver().data(), 1, lido->ver().size(), stdout);
        return 0;
    }
    std::fputs("usage: guarda_token gravar TOKEN | guarda_token ler\n", stderr);
    return 2;
}
