// The Win32 window host: a borderless top-level window (drop shadow kept) with the shell's window
// operations, in which the web view lives. Sizes are logical pixels scaled by the window's monitor DPI.
#pragma once

#include "alca.hpp"
#include "casca/janela.hpp"
#include "sistema/icone.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <windows.h>

namespace casca::win32 {

class JanelaWin32 : public Janela {
    struct Chave {};

public:
    // What the window tells its owner, from its window procedure (UI thread).
    struct Eventos {
        std::function<void()> redimensionada; // the client area changed size
        std::function<void()> movida;
        std::function<void()> focada;
        std::function<void()> destruida; // the window is going; its handle is still valid here
    };

    JanelaWin32(Chave, std::string rotulo);
    // Creates the window (hidden unless the options say otherwise) on the calling thread, which must run a
    // message loop. The icon, when given, becomes the window's large and small icon.
    static orvel::Resultado<std::shared_ptr<JanelaWin32>>
    criar(const OpcoesJanela& opcoes, const std::optional<sistema::IconeRgba>& icone = std::nullopt);
    ~JanelaWin32() override;
    JanelaWin32(const JanelaWin32&) = delete;
    JanelaWin32& operator=(const JanelaWin32&) = delete;

    const std::string& rotulo() const override { return rotulo_; }
    orvel::Resultado<std::optional<Monitor>> monitor_atual() override;
    orvel::Resultado<std::optional<Monitor>> monitor_primario() override;
    orvel::Vazio definir_tamanho(double largura, double altura) override;
    orvel::Vazio centralizar() override;
    orvel::Vazio mostrar() override;
    orvel::Vazio desminimizar() override;
    orvel::Vazio focar() override;
    orvel::Vazio minimizar() override;
    orvel::Vazio fechar() override;
    orvel::Vazio destruir() override;
    orvel::Vazio iniciar_arraste() override;
    orvel::Resultado<bool> visivel() override;
    orvel::Resultado<Posicao> posicao_externa() override;
    orvel::Resultado<Tamanho> tamanho_externo() override;

    HWND hwnd() const { return janela_; }
    void definir_eventos(Eventos eventos) { eventos_ = std::move(eventos); }

    using Icone = orvel::Alca<orvel::TracosNulo<HICON, DestroyIcon>>;

private:
    static LRESULT CALLBACK procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l);
    orvel::Vazio viva() const;
    double escala() const;

    std::string rotulo_;
    HWND janela_ = nullptr;
    Eventos eventos_;
    Icone icone_;
};

// The monitor's work area in physical pixels and its scale (DPI ÷ 96).
Monitor monitor_de(HMONITOR monitor);

// A window icon from RGBA pixels; empty when the pixels do not make one.
JanelaWin32::Icone icone_de(const sistema::IconeRgba& icone);

} // namespace casca::win32
