#include "setup/comandos.hpp"

#include "setup/instalacao.hpp"
#include "sistema/tarefas.hpp"

#include <memory>
#include <nlohmann/json.hpp>

namespace setup {

namespace {

void estado_instalador(casca::Chamada& chamada) {
    auto* contexto = chamada.estado_de<Contexto>();
    if (!contexto)
        return;
    chamada.respondedor.resolver({{"instalado", contexto->localizar().has_value()}});
}

void progresso_instalador(casca::Chamada& chamada) {
    auto* estado = chamada.estado_de<casca::Guardado<Estado>>();
    if (!estado)
        return;
    const auto fase = estado->copiar().fase.value_or("");
    chamada.respondedor.resolver({{"fase", fase}});
}

void abrir_launcher(casca::Chamada& chamada) {
    auto* contexto = chamada.estado_de<Contexto>();
    if (!contexto)
        return;
    bool aberto = false;
    if (auto launcher = contexto->localizar()) {
        aberto = contexto->processos
                     ->iniciar(sistema::Execucao{.programa = *launcher, .argumentos = {}, .sem_janela = true})
                     .ok();
    }
    chamada.respondedor.resolver(aberto);
}

void instalar_launcher(casca::Chamada& chamada) {
    auto* estado = chamada.estado_de<casca::Guardado<Estado>>();
    auto* contexto = estado ? chamada.estado_de<Contexto>() : nullptr;
    if (!contexto)
        return;
    // The task keeps the managed state alive and answers exactly once.
    auto respondedor = std::make_shared<casca::Respondedor>(std::move(chamada.respondedor));
    sistema::Tarefas::global().iniciar([gerenciado = chamada.estado, estado, contexto, respondedor] {
        std::string palavra = "erro";
        try {
            palavra = sistema::Tarefas::global().aguardar_bloqueante(
                [estado, contexto] { return executar_instalador_embutido(*estado, *contexto); });
        } catch (...) {
            // The blocking work failed unexpectedly or was dropped (the run time is shutting down).
        }
        respondedor->resolver(palavra);
    });
}

} // namespace

bool despachar_comando_instalador(casca::Chamada& chamada) {
    const auto& nome = chamada.comando;
    if (nome == "estado_instalador")
        estado_instalador(chamada);
    else if (nome == "instalar_launcher")
        instalar_launcher(chamada);
    else if (nome == "progresso_instalador")
        progresso_instalador(chamada);
    else if (nome == "abrir_launcher")
        abrir_launcher(chamada);
    else
        return false;
    return true;
}

} // namespace setup
