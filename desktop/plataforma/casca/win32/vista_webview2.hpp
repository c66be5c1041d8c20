// The WebView2 web view of one window: a controller filling the window's client area, the asset table
// served for the local origin through the resource hook (which answers every request it gets), navigation
// kept on the local origin, the global object registered for every new document before the first
// navigation, the command bridge over the web view's message channel, and the runtime's failed processes
// (the page reloaded when its own process went or stays hung, within the bounds of recarga_vigiada.hpp;
// the program ended when the browser process went, or when the page's process keeps failing or cannot be
// started at all).
#pragma once

#include "casca/aplicacao.hpp"
#include "casca/recarga_vigiada.hpp"
#include "casca/texto_ponte.hpp"
#include "casca/win32/janela_win32.hpp"
#include "casca/win32/webview2.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace casca::win32 {

class AplicacaoWin32;

class VistaWebView2 : public std::enable_shared_from_this<VistaWebView2> {
public:
    VistaWebView2(AplicacaoWin32& aplicacao, std::shared_ptr<JanelaWin32> janela, std::string pagina);
    VistaWebView2(const VistaWebView2&) = delete;
    VistaWebView2& operator=(const VistaWebView2&) = delete;

    // Asks the environment for this window's controller; the web view is set up when it arrives. A
    // controller that cannot be had is a fatal error of the shell.
    void criar(const Com<ICoreWebView2Environment>& ambiente);
    // The window is going: the controller is closed and nothing more reaches the page.
    void fechar();

    // From the window (UI thread).
    void ajustar_limites();
    void posicao_mudou();
    void receber_foco();

private:
    HRESULT controlador_criado(HRESULT resultado, ICoreWebView2Controller* controlador);
    void preparar(); // settings, hooks, global object, then the page
    void navegar_para_pagina();
    void recarregar();
    void responder(std::uint64_t documento, const TextoPonte& texto);

    HRESULT ao_pedir_recurso(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* argumentos);
    HRESULT ao_iniciar_navegacao(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* argumentos);
    HRESULT ao_carregar_conteudo(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* argumentos);
    HRESULT ao_concluir_navegacao(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* argumentos);
    HRESULT ao_pedir_janela(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* argumentos);
    HRESULT ao_receber_mensagem(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* argumentos);
    HRESULT ao_falhar_processo(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* argumentos);

    // A handler of interface I that calls `metodo` while this web view lives.
    template <class I, class... A> Com<I> manipulador(HRESULT (VistaWebView2::*metodo)(A...));

    AplicacaoWin32& aplicacao_;
    std::weak_ptr<JanelaWin32> janela_;
    std::string pagina_;
    Com<ICoreWebView2Environment> ambiente_;
    Com<ICoreWebView2Controller> controlador_;
    Com<ICoreWebView2> vista_;
    bool fechada_ = false;
    std::uint64_t documento_ = 0;               // counts the documents committed; answers go to their own
    std::set<std::uint64_t> navegacoes_locais_; // started and not finished
    RecargaVigiada vigia_;                      // the page's failed processes
};

} // namespace casca::win32
