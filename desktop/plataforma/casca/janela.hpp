// A window of the shell, with its web view: the operations that start-up, hooks and the page use.
#pragma once

#include "resultado.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace casca {

// A monitor's work area (the screen minus the taskbar and docked bars) in physical pixels, and its scale.
struct Monitor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t largura = 0;
    std::int32_t altura = 0;
    double escala = 1.0;
};

struct Posicao {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Tamanho {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
};

// How a window is built. Sizes are logical pixels. The defaults are the shell's.
struct OpcoesJanela {
    std::string rotulo;
    std::string pagina = "index.html"; // a path of the asset table, served under the local origin
    std::string titulo;
    double largura = 800.0;
    double altura = 600.0;
    bool centralizada = false;
    bool redimensionavel = true;
    bool maximizavel = true;
    bool decoracoes = true;
    bool visivel = true;
    bool focada = true;
};

// Every operation runs on the UI thread. Each may fail (for example on a window already destroyed); the
// callers of start-up ignore those failures.
class Janela {
public:
    virtual ~Janela() = default;

    virtual const std::string& rotulo() const = 0;

    // The monitor the window is on, and the primary monitor; nothing when none is known.
    virtual orvel::Resultado<std::optional<Monitor>> monitor_atual() = 0;
    virtual orvel::Resultado<std::optional<Monitor>> monitor_primario() = 0;

    virtual orvel::Vazio definir_tamanho(double largura, double altura) = 0; // logical pixels
    virtual orvel::Vazio centralizar() = 0; // on the work area of its monitor
    virtual orvel::Vazio mostrar() = 0;
    virtual orvel::Vazio desminimizar() = 0;
    virtual orvel::Vazio focar() = 0;
    virtual orvel::Vazio minimizar() = 0;
    virtual orvel::Vazio fechar() = 0;          // as the close button: with the last window the program ends
    virtual orvel::Vazio destruir() = 0;        // at once, without asking
    virtual orvel::Vazio iniciar_arraste() = 0; // moves the window with the pointer while the button is held

    virtual orvel::Resultado<bool> visivel() = 0;
    virtual orvel::Resultado<Posicao> posicao_externa() = 0; // physical pixels
    virtual orvel::Resultado<Tamanho> tamanho_externo() = 0; // physical pixels
};

} // namespace casca
