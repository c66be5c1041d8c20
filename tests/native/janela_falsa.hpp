// A recording stand-in for a window of the shell: it logs every operation and answers from scripted
// results. It needs only the window interface, so the fuzz targets use it too.
#pragma once

#include "casca/janela.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace teste {

class JanelaFalsa : public casca::Janela {
public:
    explicit JanelaFalsa(std::string rotulo) : rotulo_(std::move(rotulo)) {}

    // Scripted answers; an empty optional result means "none found", an error string means "the query
    // failed".
    orvel::Resultado<std::optional<casca::Monitor>> atual = std::optional<casca::Monitor>{};
    orvel::Resultado<std::optional<casca::Monitor>> primario = std::optional<casca::Monitor>{};
    bool operacoes_falham = false;
    std::vector<std::string> registro;

    const std::string& rotulo() const override { return rotulo_; }
    orvel::Resultado<std::optional<casca::Monitor>> monitor_atual() override {
        registro.push_back("monitor_atual");
        return atual;
    }
    orvel::Resultado<std::optional<casca::Monitor>> monitor_primario() override {
        registro.push_back("monitor_primario");
        return primario;
    }
    orvel::Vazio definir_tamanho(double largura, double altura) override {
        registro.push_back("definir_tamanho");
        tamanho = {largura, altura};
        return resultado();
    }
    orvel::Vazio centralizar() override { return anotar("centralizar"); }
    orvel::Vazio mostrar() override { return anotar("mostrar"); }
    orvel::Vazio desminimizar() override { return anotar("desminimizar"); }
    orvel::Vazio focar() override { return anotar("focar"); }
    orvel::Vazio minimizar() override { return anotar("minimizar"); }
    orvel::Vazio fechar() override { return anotar("fechar"); }
    orvel::Vazio destruir() override { return anotar("destruir"); }
    orvel::Vazio iniciar_arraste() override { return anotar("iniciar_arraste"); }
    orvel::Resultado<bool> visivel() override { return true; }
    orvel::Resultado<casca::Posicao> posicao_externa() override { return casca::Posicao{}; }
    orvel::Resultado<casca::Tamanho> tamanho_externo() override { return casca::Tamanho{}; }

    std::optional<std::pair<double, double>> tamanho;

private:
    orvel::Vazio resultado() const {
        return operacoes_falham ? orvel::Vazio(orvel::erro(std::string("falhou"))) : orvel::Vazio{};
    }
    orvel::Vazio anotar(const char* nome) {
        registro.push_back(nome);
        return resultado();
    }
    std::string rotulo_;
};

} // namespace teste
