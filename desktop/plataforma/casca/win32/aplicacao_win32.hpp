// The Windows application: the Win32 message loop on the main thread, work handed to it through a
// message-only window, the windows by label, each with its WebView2 web view, and the one WebView2
// environment they share (created with the first window, its data under the user's local application data).
#pragma once

#include "casca/aplicacao_base.hpp"
#include "casca/win32/fila_interface.hpp"
#include "casca/win32/janela_win32.hpp"
#include "casca/win32/runtime_webview2.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace casca::win32 {

class VistaWebView2;

class AplicacaoWin32 : public AplicacaoBase {
public:
    AplicacaoWin32(Partes partes, RuntimeWebView2 runtime, std::shared_ptr<FilaInterface> fila);
    ~AplicacaoWin32() override;

    std::shared_ptr<Janela> janela(std::string_view rotulo) override;
    orvel::Resultado<std::shared_ptr<Janela>> criar_janela(const OpcoesJanela& opcoes) override;
    void na_interface(std::function<void()> trabalho) override;
    void sair(int codigo) override;
    int executar() override;

    // From the web views (UI thread).
    void mensagem_da_pagina(JanelaWin32& janela, bool origem_local, std::string_view texto,
                            Respondedor respondedor);
    void carga_da_pagina(JanelaWin32& janela, std::string_view url, CargaPagina carga);
    const std::shared_ptr<FilaInterface>& fila() const { return fila_; }
    // Now, by the runtime's clock.
    std::chrono::steady_clock::time_point agora() const {
        return runtime_.relogio ? runtime_.relogio() : std::chrono::steady_clock::now();
    }

private:
    struct Registro {
        std::shared_ptr<JanelaWin32> janela;
        std::shared_ptr<VistaWebView2> vista;
    };
    enum class Ambiente { nao_pedido, pedido, pronto };

    void janela_destruida(const std::string& rotulo);
    void pedir_ambiente();
    void ambiente_criado(HRESULT resultado, ICoreWebView2Environment* ambiente);

    RuntimeWebView2 runtime_;
    std::shared_ptr<FilaInterface> fila_;
    std::shared_ptr<int> vida_ = std::make_shared<int>(0); // watched by callbacks that may outlive us
    Ambiente estado_ambiente_ = Ambiente::nao_pedido;
    Com<ICoreWebView2Environment> ambiente_;
    std::vector<std::weak_ptr<VistaWebView2>> aguardando_ambiente_;
    std::map<std::string, Registro, std::less<>> janelas_;
    bool rodando_ = false;
    bool saida_pedida_ = false;
    int codigo_ = 0;
};

// Where the web views keep their data: the user's local application-data folder joined with the
// application identifier; empty when that folder is unknown.
std::wstring pasta_dados_webview(std::string_view identificador);

} // namespace casca::win32
