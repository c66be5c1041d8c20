// The built-in application configuration that both programs carry: identity, the window "main", the
// content security policy, the permission set, the self-updater entry and the default window icon.
#pragma once

#include "casca/permissoes.hpp"
#include "casca/tabela_ativos.hpp"
#include "sistema/icone.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace configuracao {

enum class Programa { launcher, setup };

struct Janela {
    std::string rotulo = "main";
    std::string pagina = "index.html";
    std::string titulo = "Orvel RP";
    double largura = 1280.0;
    double altura = 760.0;
    bool centralizada = true;
    bool redimensionavel = false;
    bool maximizavel = false;
    bool decoracoes = false;
    bool visivel = false;
};

struct Configuracao {
    std::string nome_produto = "Orvel-RP-Launcher";
    std::string versao;
    std::string identificador;
    std::string nome_pacote = "orvel-rp-launcher";
    std::string descricao = "Launcher do Orvel RP";
    std::vector<Janela> janelas;
    std::string politica;               // content security policy of every page served
    nlohmann::ordered_json atualizador; // {"endpoints": [feed address], "pubkey": "..."}
    bool objeto_global = true;          // the shell's global object in every page
    casca::Permissoes permissoes;
    std::optional<sistema::IconeRgba> icone;
    casca::TabelaAtivos tabela;
};

// The sixteen commands of both programs, each with its own allow-/deny- permission.
const std::vector<std::string>& comandos_da_aplicacao();

// The policy text: directives in their fixed order, joined by "; ".
std::string politica_seguranca(std::string_view host_avatar, std::string_view ipc_origem,
                               std::string_view portal_url);

// The update feed address under a portal base URL.
std::string endereco_feed(std::string_view portal_url);

// Builds the configuration from the compiled-in settings. The setup program's copy names another address
// in the connect list and the feed, and carries no public key. A capability that does not resolve is a
// fault of the build and ends in an error.
orvel::Resultado<Configuracao> construir(const casca::TabelaAtivos& tabela, Programa programa);

} // namespace configuracao
