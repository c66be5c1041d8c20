#include "comandos.hpp"

#include "arcanemp/cliente.hpp"
#include "arcanemp/instalador.hpp"
#include "casca/guardado.hpp"
#include "definicoes.hpp"
#include "link/link.hpp"
#include "preparo/preparo.hpp"
#include "sessao/sessao.hpp"
#include "sistema/abridor_links.hpp"
#include "sistema/ambiente.hpp"
#include "sistema/arquivos.hpp"
#include "sistema/cofre.hpp"
#include "sistema/processos.hpp"
#include "sistema/registro.hpp"
#include "sistema/tarefas.hpp"
#include "token/token.hpp"

#include <string_view>

namespace comandos {

namespace {

// The first `maximo` Unicode scalar values of well-formed UTF-8 text.
std::string primeiros_caracteres(std::string_view texto, std::size_t maximo) {
    std::size_t caracteres = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const bool inicio = (static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80;
        if (inicio && caracteres++ == maximo)
            return std::string(texto.substr(0, i));
    }
    return std::string(texto);
}

void portal_url(casca::Chamada& chamada) {
    chamada.respondedor.resolver(definicoes::portal_url);
}

void nome_do_computador(casca::Chamada& chamada) {
    const auto nome = sistema::ambiente_do_sistema().texto("COMPUTERNAME");
    chamada.respondedor.resolver(nome ? primeiros_caracteres(*nome, 64) : std::string());
}

void progresso_arcanemp(casca::Chamada& chamada) {
    auto* estado = chamada.estado_de<casca::Guardado<instalador::Estado>>();
    if (!estado)
        return;
    const instalador::Estado copia = estado->copiar();
    nlohmann::ordered_json registro;
    registro["fase"] = copia.fase;
    registro["baixado"] = copia.baixado;
    registro["total"] = copia.total;
    chamada.respondedor.resolver_registro(registro);
}

void progresso_atualizacao(casca::Chamada& chamada) {
    auto* estado = chamada.estado_de<casca::Guardado<Atualizacao>>();
    if (!estado)
        return;
    const Atualizacao copia = estado->copiar();
    nlohmann::ordered_json registro;
    registro["fase"] = copia.fase;
    registro["baixado"] = copia.baixado;
    registro["total"] = copia.total;
    registro["versao"] = copia.versao;
    chamada.respondedor.resolver_registro(registro);
}

void token_ler(casca::Chamada& chamada) {
    token::responder_ler(chamada, sistema::cofre_do_sistema());
}

void token_gravar(casca::Chamada& chamada) {
    token::responder_gravar(chamada, sistema::cofre_do_sistema());
}

void token_apagar(casca::Chamada& chamada) {
    token::responder_apagar(chamada, sistema::cofre_do_sistema());
}

void abrir_link(casca::Chamada& chamada) {
    links::responder_abrir_link(chamada, sistema::abridor_do_sistema());
}

void conferir_preparo(casca::Chamada& chamada) {
    const auto resultado =
        preparo::conferir_preparo(sistema::ambiente_do_sistema(), sistema::registro_do_sistema());
    chamada.respondedor.resolver_registro(preparo::para_json(resultado));
}

void instalar_arcanemp(casca::Chamada& chamada) {
    auto* estado = chamada.estado_de<casca::Guardado<instalador::Estado>>();
    if (!estado)
        return;
    chamada.respondedor.resolver(instalador::instalar_arcanemp(instalador::servicos_do_sistema(), *estado));
}

void procurar_arcanemp(casca::Chamada& chamada) {
    const auto resultado =
        arcanemp::procurar_arcanemp(sistema::ambiente_do_sistema(), sistema::registro_do_sistema(),
                                    sistema::arquivos_do_sistema(), sistema::processos_do_sistema());
    chamada.respondedor.resolver(std::string(resultado));
}

void sessao_arcanemp(casca::Chamada& chamada) {
    const auto resultado =
        sessao::sessao_arcanemp(sistema::ambiente_do_sistema(), sistema::processos_do_sistema());
    chamada.respondedor.resolver(std::string(resultado));
}

// How a command runs: on the calling thread (the UI thread), or as a task on the worker pool that answers
// when its body ends (the call, with its responder, moves into the task).
enum class Modo { sincrono, tarefa };

struct Comando {
    std::string_view nome;
    Modo modo;
    void (*corpo)(casca::Chamada&);
    // A task's answer when its body fails unexpectedly (an exception): the command's own failure word.
    std::string_view falha = {};
};

// The launcher's commands, one line each. A name that is not here is answered by the shell with
// "Command {} not found".
constexpr Comando tabela[] = {
    {"portal_url", Modo::sincrono, portal_url},
    {"nome_do_computador", Modo::sincrono, nome_do_computador},
    {"progresso_arcanemp", Modo::sincrono, progresso_arcanemp},
    {"progresso_atualizacao", Modo::sincrono, progresso_atualizacao},
    {"token_ler", Modo::sincrono, token_ler},
    {"token_gravar", Modo::sincrono, token_gravar},
    {"token_apagar", Modo::sincrono, token_apagar},
    {"abrir_link", Modo::sincrono, abrir_link},
    {"conferir_preparo", Modo::sincrono, conferir_preparo},
    {"instalar_arcanemp", Modo::tarefa, instalar_arcanemp, "erro"},
    {"procurar_arcanemp", Modo::tarefa, procurar_arcanemp, "erro"},
    {"sessao_arcanemp", Modo::tarefa, sessao_arcanemp, "nada"},
};

} // namespace

void iniciar_comando_em_tarefa(casca::Chamada& chamada, void (*corpo)(casca::Chamada&),
                               std::string_view falha, sistema::Tarefas& tarefas) {
    auto movida = std::make_shared<casca::Chamada>(std::move(chamada));
    tarefas.iniciar([movida, corpo, falha] {
        try {
            corpo(*movida);
        } catch (...) {
            // Answered only when the body had not answered yet.
            movida->respondedor.resolver(std::string(falha));
        }
    });
}

bool despachar_comando(casca::Chamada& chamada, sistema::Tarefas& tarefas) {
    for (const Comando& comando : tabela) {
        if (comando.nome != chamada.comando) // whole name, byte for byte
            continue;
        if (comando.modo == Modo::sincrono)
            comando.corpo(chamada);
        else
            iniciar_comando_em_tarefa(chamada, comando.corpo, comando.falha, tarefas);
        return true;
    }
    return false;
}

bool despachar_comando(casca::Chamada& chamada) {
    return despachar_comando(chamada, sistema::Tarefas::global());
}

} // namespace comandos
