#include "configuracao.hpp"

#include "definicoes.hpp"

namespace configuracao {

const std::vector<std::string>& comandos_da_aplicacao() {
    static const std::vector<std::string> comandos = {
        "abrir_launcher",    "abrir_link",         "conferir_preparo",      "estado_instalador",
        "instalar_arcanemp", "instalar_launcher",  "nome_do_computador",    "portal_url",
        "procurar_arcanemp", "progresso_arcanemp", "progresso_atualizacao", "progresso_instalador",
        "sessao_arcanemp",   "token_apagar",       "token_gravar",          "token_ler",
    };
    return comandos;
}

std::string politica_seguranca(std::string_view host_avatar, std::string_view ipc_origem,
                               std::string_view portal_url) {
    std::string politica = "default-src 'self'; img-src 'self' data: https://";
    politica += host_avatar;
    politica += "; style-src 'self'; font-src 'self'; script-src 'self'; connect-src 'self' ipc: ";
    politica += ipc_origem;
    politica += ' ';
    politica += portal_url;
    return politica;
}

std::string endereco_feed(std::string_view portal_url) {
    return std::string(portal_url) + "/launcher/latest.json";
}

orvel::Resultado<Configuracao> construir(const casca::TabelaAtivos& tabela, Programa programa) {
    const bool launcher = programa == Programa::launcher;
    const std::string_view portal = launcher ? definicoes::portal_url : definicoes::setup_portal_url;

    Configuracao c{.versao = definicoes::versao,
                   .identificador = definicoes::identificador,
                   .janelas = {Janela{}},
                   .politica = politica_seguranca(definicoes::host_avatar, definicoes::ipc_origem, portal),
                   .atualizador = {{"endpoints", {endereco_feed(portal)}},
                                   {"pubkey", launcher ? definicoes::chave_atualizacao : ""}},
                   .permissoes = casca::Permissoes(comandos_da_aplicacao()),
                   .icone = sistema::carregar_icone_padrao(),
                   .tabela = tabela};
    if (auto padrao = c.permissoes.adicionar_capacidade(definicoes::capacidade_padrao); !padrao)
        return orvel::erro("capability padrao: " + padrao.erro());
    return c;
}

} // namespace configuracao
