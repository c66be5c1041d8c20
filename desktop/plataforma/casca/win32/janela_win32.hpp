// The Win32 window host: a borderless top-level window with the shell's window operations, in which the
// WebView2 web view would live. Sizes are logical pixels scaled by the window's monitor DPI.
#pragma once

#include "casca/janela.hpp"

#include <memory>
#include <string>
#include <windows.h>

namespace casca::win32 {

class JanelaWin32 : public Janela {
    struct Chave {};

public:
    JanelaWin32(Chave, std::string rotulo);
    // Creates the window (hidden unless the options say otherwise) on the calling thread, which must run a
    // message loop.
    static orvel::Resultado<std::shared_ptr<JanelaWin32>> criar(const OpcoesJanela& opcoes);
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

private:
    orvel::Vazio viva() const;
    double escala() const;

    std::string rotulo_;
    HWND janela_ = nullptr;
};

// The monitor's work area in physical pixels and its scale (DPI ÷ 96).
Monitor monitor_de(HMONITOR monitor);

} // namespace casca::win32
