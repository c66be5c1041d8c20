#include "casca/win32/vista_webview2.hpp"

#include "casca/canal_numerado.hpp"
#include "casca/objeto_global.hpp"
#include "casca/ponte.hpp"
#include "casca/servir_ativos.hpp"
#include "casca/win32/aplicacao_win32.hpp"
#include "casca/win32/origem_local.hpp"
#include "sistema/windows/texto_windows.hpp"

#include <shlwapi.h>

namespace casca::win32 {

namespace {

using sistema::windows::estreito_substituindo;
using sistema::windows::largo_substituindo;

// Every request under the local origin reaches the resource hook.
const std::wstring filtro_local = largo_substituindo(std::string(origem_local) + "/*");

[[noreturn]] void falha_da_vista(const std::string& rotulo, const char* etapa, HRESULT resultado) {
    erro_fatal("the web view of the window `" + rotulo + "` could not be set up: " + etapa + " (HRESULT " +
               texto_hresult(resultado) + ")");
}

std::string texto(const TextoCom& t) {
    return estreito_substituindo(t.vista());
}

// The runtime's browser process is gone, and every web view with it: the program cannot go on.
constexpr std::string_view mensagem_navegador_encerrado =
    "the Microsoft Edge WebView2 runtime stopped (its browser process exited): start the program again";
// The page's process failed again and again, or so that no reload brings it back: without a page the
// borderless window is blank and cannot even be closed (its title bar is the page's).
constexpr std::string_view mensagem_pagina_falhando =
    "the Microsoft Edge WebView2 runtime stopped (the page's process keeps failing): start the program again";
constexpr std::string_view mensagem_pagina_sem_processo =
    "the Microsoft Edge WebView2 runtime stopped (the page's process cannot be started): start the program "
    "again";

// The exit status of a process whose image the system's code integrity check refused.
constexpr DWORD imagem_recusada = 0xC0000428; // STATUS_INVALID_IMAGE_HASH

// The page's process cannot be had again, whatever the reload: it could not be started, the system refused
// one of its modules, or the user data folder it runs on was deleted. Runtimes that give no reason leave
// it to the reloads' bounds.
bool falha_sem_remedio(ICoreWebView2ProcessFailedEventArgs* argumentos) {
    auto detalhes = Com<ICoreWebView2ProcessFailedEventArgs>::copiar(argumentos)
                        .como<ICoreWebView2ProcessFailedEventArgs2>();
    if (!detalhes)
        return false;
    COREWEBVIEW2_PROCESS_FAILED_REASON motivo{};
    if (SUCCEEDED(detalhes->get_Reason(&motivo)) &&
        (motivo == COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED ||
         motivo == COREWEBVIEW2_PROCESS_FAILED_REASON_PROFILE_DELETED))
        return true;
    int codigo = 0;
    return SUCCEEDED(detalhes->get_ExitCode(&codigo)) && static_cast<DWORD>(codigo) == imagem_recusada;
}

// An answer of the resource hook, before it becomes the runtime's response object.
struct RespostaLocal {
    int estado = 500;
    const wchar_t* frase = L"Internal Server Error";
    std::string cabecalhos;
    std::string bytes;
};

// The answer to one request for the local origin: the asset, 404 when the table has none for the path,
// 400 for an address the local origin cannot serve (a malformed path), 500 when the request cannot be read.
RespostaLocal resposta_para(const Contexto& contexto,
                            ICoreWebView2WebResourceRequestedEventArgs* argumentos) {
    Com<ICoreWebView2WebResourceRequest> pedido;
    TextoCom uri;
    if (FAILED(argumentos->get_Request(pedido.receber())) || !pedido ||
        FAILED(pedido->get_Uri(uri.receber())))
        return {};
    auto caminho = caminho_local(texto(uri));
    if (!caminho)
        return {.estado = 400, .frase = L"Bad Request"};
    RespostaAtivo ativo = servir_ativo(contexto.tabela, *caminho, contexto.politica);
    if (!ativo.achado)
        return {.estado = 404, .frase = L"Not Found"};
    RespostaLocal resposta{.estado = 200,
                           .frase = L"OK",
                           .cabecalhos = "Content-Type: " + ativo.tipo,
                           .bytes = std::move(ativo.bytes)};
    if (ativo.politica)
        resposta.cabecalhos += "\r\nContent-Security-Policy: " + *ativo.politica;
    return resposta;
}

// The runtime's response object for `resposta`; nothing when it cannot be made.
Com<ICoreWebView2WebResourceResponse> resposta_do_runtime(ICoreWebView2Environment& ambiente,
                                                          const RespostaLocal& resposta) {
    Com<IStream> conteudo; // none: no body
    if (!resposta.bytes.empty()) {
        conteudo = Com<IStream>::adotar(SHCreateMemStream(
            reinterpret_cast<const BYTE*>(resposta.bytes.data()), static_cast<UINT>(resposta.bytes.size())));
        if (!conteudo)
            return {};
    }
    Com<ICoreWebView2WebResourceResponse> saida;
    if (FAILED(ambiente.CreateWebResourceResponse(conteudo.get(), resposta.estado, resposta.frase,
                                                  largo_substituindo(resposta.cabecalhos).c_str(),
                                                  saida.receber())))
        return {};
    return saida;
}

} // namespace

template <class I, class... A> Com<I> VistaWebView2::manipulador(HRESULT (VistaWebView2::*metodo)(A...)) {
    return retorno<I>([fraca = weak_from_this(), metodo](A... argumentos) -> HRESULT {
        auto vista = fraca.lock();
        if (!vista || vista->fechada_)
            return S_OK;
        return ((*vista).*metodo)(argumentos...);
    });
}

VistaWebView2::VistaWebView2(AplicacaoWin32& aplicacao, std::shared_ptr<JanelaWin32> janela,
                             std::string pagina)
    : aplicacao_(aplicacao), janela_(janela), pagina_(std::move(pagina)) {}

void VistaWebView2::criar(const Com<ICoreWebView2Environment>& ambiente) {
    auto janela = janela_.lock();
    if (fechada_ || !janela || !janela->hwnd())
        return;
    ambiente_ = ambiente;
    auto pronto = retorno<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [fraca = weak_from_this()](HRESULT resultado, ICoreWebView2Controller* controlador) -> HRESULT {
            if (auto vista = fraca.lock())
                return vista->controlador_criado(resultado, controlador);
            if (controlador) // the window went while its web view was being made
                controlador->Close();
            return S_OK;
        });
    if (const HRESULT r = ambiente->CreateCoreWebView2Controller(janela->hwnd(), pronto.get()); FAILED(r))
        falha_da_vista(janela->rotulo(), "the controller was refused", r);
}

HRESULT VistaWebView2::controlador_criado(HRESULT resultado, ICoreWebView2Controller* controlador) {
    if (fechada_) {
        if (controlador)
            controlador->Close();
        return S_OK;
    }
    auto janela = janela_.lock();
    const std::string rotulo = janela ? janela->rotulo() : std::string();
    if (FAILED(resultado) || !controlador)
        falha_da_vista(rotulo, "no controller", FAILED(resultado) ? resultado : E_POINTER);
    controlador_ = Com<ICoreWebView2Controller>::copiar(controlador);
    if (const HRESULT r = controlador_->get_CoreWebView2(vista_.receber()); FAILED(r) || !vista_)
        falha_da_vista(rotulo, "no web view in the controller", FAILED(r) ? r : E_POINTER);
    preparar();
    return S_OK;
}

void VistaWebView2::preparar() {
    auto janela = janela_.lock();
    const std::string rotulo = janela ? janela->rotulo() : std::string();
    auto exigir = [&rotulo](HRESULT r, const char* etapa) {
        if (FAILED(r))
            falha_da_vista(rotulo, etapa, r);
    };

    Com<ICoreWebView2Settings> ajustes;
    exigir(vista_->get_Settings(ajustes.receber()), "no settings");
    exigir(ajustes->put_IsZoomControlEnabled(FALSE), "zoom hotkeys");
    exigir(ajustes->put_AreDevToolsEnabled(FALSE), "developer tools"); // the release default

    EventRegistrationToken ficha{};
    // The page's workers ask for resources too: where the runtime filters by the source of a request, the
    // filter takes every source; an older runtime filters the documents' requests.
    if (auto por_fonte = vista_.como<ICoreWebView2_22>())
        exigir(por_fonte->AddWebResourceRequestedFilterWithRequestSourceKinds(
                   filtro_local.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                   COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL),
               "resource filter");
    else
        exigir(vista_->AddWebResourceRequestedFilter(filtro_local.c_str(),
                                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
               "resource filter");
    exigir(vista_->add_WebResourceRequested(
               manipulador<ICoreWebView2WebResourceRequestedEventHandler>(&VistaWebView2::ao_pedir_recurso)
                   .get(),
               &ficha),
           "resource hook");
    exigir(vista_->add_NavigationStarting(
               manipulador<ICoreWebView2NavigationStartingEventHandler>(&VistaWebView2::ao_iniciar_navegacao)
                   .get(),
               &ficha),
           "navigation hook");
    exigir(
        vista_->add_ContentLoading(
            manipulador<ICoreWebView2ContentLoadingEventHandler>(&VistaWebView2::ao_carregar_conteudo).get(),
            &ficha),
        "content hook");
    exigir(vista_->add_NavigationCompleted(manipulador<ICoreWebView2NavigationCompletedEventHandler>(
                                               &VistaWebView2::ao_concluir_navegacao)
                                               .get(),
                                           &ficha),
           "load hook");
    exigir(
        vista_->add_NewWindowRequested(
            manipulador<ICoreWebView2NewWindowRequestedEventHandler>(&VistaWebView2::ao_pedir_janela).get(),
            &ficha),
        "new-window hook");
    exigir(vista_->add_WebMessageReceived(
               manipulador<ICoreWebView2WebMessageReceivedEventHandler>(&VistaWebView2::ao_receber_mensagem)
                   .get(),
               &ficha),
           "message channel");
    exigir(vista_->add_ProcessFailed(
               manipulador<ICoreWebView2ProcessFailedEventHandler>(&VistaWebView2::ao_falhar_processo).get(),
               &ficha),
           "process-failure hook");

    ajustar_limites();
    controlador_->put_IsVisible(TRUE);

    if (!aplicacao_.contexto().objeto_global) {
        navegar_para_pagina();
        return;
    }
    // The page is opened only once the global object is registered, so its first document has it.
    const std::wstring script =
        largo_substituindo(script_objeto_global(rotulo, enviar_numerado_js("window.chrome.webview")));
    auto registrado = retorno<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [fraca = weak_from_this(), rotulo](HRESULT resultado, LPCWSTR) -> HRESULT {
            auto vista = fraca.lock();
            if (!vista || vista->fechada_)
                return S_OK;
            if (FAILED(resultado))
                falha_da_vista(rotulo, "the global object was not registered", resultado);
            vista->navegar_para_pagina();
            return S_OK;
        });
    exigir(vista_->AddScriptToExecuteOnDocumentCreated(script.c_str(), registrado.get()), "global object");
}

void VistaWebView2::navegar_para_pagina() {
    const std::wstring endereco = largo_substituindo(endereco_da_pagina(pagina_));
    if (const HRESULT r = vista_->Navigate(endereco.c_str()); FAILED(r)) {
        auto janela = janela_.lock();
        falha_da_vista(janela ? janela->rotulo() : std::string(), "the page could not be opened", r);
    }
}

void VistaWebView2::fechar() {
    if (fechada_)
        return;
    fechada_ = true;
    if (controlador_)
        controlador_->Close();
    vista_.soltar();
    controlador_.soltar();
    ambiente_.soltar();
}

void VistaWebView2::ajustar_limites() {
    auto janela = janela_.lock();
    if (!controlador_ || !janela || !janela->hwnd())
        return;
    RECT cliente{};
    GetClientRect(janela->hwnd(), &cliente);
    controlador_->put_Bounds(cliente);
}

void VistaWebView2::posicao_mudou() {
    if (controlador_)
        controlador_->NotifyParentWindowPositionChanged();
}

void VistaWebView2::receber_foco() {
    if (controlador_)
        controlador_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

HRESULT VistaWebView2::ao_pedir_recurso(ICoreWebView2*,
                                        ICoreWebView2WebResourceRequestedEventArgs* argumentos) {
    // Every request the filter lets through is answered here. One left without an answer would go on to the
    // network, where the local origin's host is this machine's loopback address: whatever listens there
    // would serve into the page's origin.
    Com<ICoreWebView2WebResourceResponse> saida;
    try {
        saida = resposta_do_runtime(*ambiente_, resposta_para(aplicacao_.contexto(), argumentos));
    } catch (...) {
        // Memory ran out while the answer was being made: the 500 below.
    }
    if (!saida) // a 500 has no body, the least there is to make
        saida = resposta_do_runtime(*ambiente_, RespostaLocal{});
    if (!saida)
        return E_OUTOFMEMORY;
    return argumentos->put_Response(saida.get());
}

HRESULT VistaWebView2::ao_iniciar_navegacao(ICoreWebView2*,
                                            ICoreWebView2NavigationStartingEventArgs* argumentos) {
    TextoCom uri;
    argumentos->get_Uri(uri.receber());
    const std::string endereco = texto(uri);
    if (!endereco_local(endereco)) {
        // A page never leaves the local origin.
        argumentos->put_Cancel(TRUE);
        return S_OK;
    }
    UINT64 navegacao = 0;
    argumentos->get_NavigationId(&navegacao);
    navegacoes_locais_.insert(navegacao);
    if (auto janela = janela_.lock())
        aplicacao_.carga_da_pagina(*janela, endereco, CargaPagina::iniciada);
    return S_OK;
}

HRESULT VistaWebView2::ao_carregar_conteudo(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
    ++documento_; // a new document: answers to the one before are dropped
    return S_OK;
}

HRESULT VistaWebView2::ao_concluir_navegacao(ICoreWebView2*,
                                             ICoreWebView2NavigationCompletedEventArgs* argumentos) {
    UINT64 navegacao = 0;
    argumentos->get_NavigationId(&navegacao);
    if (navegacoes_locais_.erase(navegacao) == 0)
        return S_OK; // a refused navigation
    BOOL sucesso = FALSE;
    if (FAILED(argumentos->get_IsSuccess(&sucesso)) || !sucesso)
        return S_OK; // failed, stopped or replaced by a newer one: no page finished loading
    vigia_.pagina_carregada();
    TextoCom fonte;
    vista_->get_Source(fonte.receber());
    if (auto janela = janela_.lock())
        aplicacao_.carga_da_pagina(*janela, texto(fonte), CargaPagina::concluida);
    return S_OK;
}

HRESULT VistaWebView2::ao_pedir_janela(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* argumentos) {
    argumentos->put_Handled(TRUE); // handled, with no new window: nothing opens
    return S_OK;
}

HRESULT VistaWebView2::ao_receber_mensagem(ICoreWebView2*,
                                           ICoreWebView2WebMessageReceivedEventArgs* argumentos) {
    TextoCom fonte, mensagem;
    argumentos->get_Source(fonte.receber());
    if (FAILED(argumentos->TryGetWebMessageAsString(mensagem.receber())))
        return S_OK; // not our channel's text: nothing to answer
    // The call's text only in wiped buffers (casca/texto_ponte.hpp); `mensagem` wipes its own on release.
    const TextoPonte corpo = utf8_da_ponte(sistema::windows::como_u16(mensagem.vista()));
    auto pedido = ler_pedido_numerado(corpo);
    auto janela = janela_.lock();
    if (!pedido || !janela)
        return S_OK;
    const std::uint64_t numero = pedido->numero;
    Respondedor respondedor([fila = aplicacao_.fila(), fraca = weak_from_this(), documento = documento_,
                             numero](bool sucesso, TextoPonte json) {
        fila->executar(
            [fraca, documento, resposta = resposta_numerada(numero, envelope_resposta(sucesso, json))] {
                if (auto vista = fraca.lock())
                    vista->responder(documento, resposta);
            });
    });
    aplicacao_.mensagem_da_pagina(*janela, endereco_local(texto(fonte)), pedido->mensagem,
                                  std::move(respondedor));
    return S_OK;
}

HRESULT VistaWebView2::ao_falhar_processo(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* argumentos) {
    COREWEBVIEW2_PROCESS_FAILED_KIND tipo{};
    if (FAILED(argumentos->get_ProcessFailedKind(&tipo)))
        return S_OK;
    DecisaoFalha decisao = DecisaoFalha::nada;
    switch (tipo) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        erro_fatal(mensagem_navegador_encerrado);
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        // The page's own process went: the page starts afresh, unless it cannot.
        if (falha_sem_remedio(argumentos))
            erro_fatal(mensagem_pagina_sem_processo);
        decisao = vigia_.processo_saiu(aplicacao_.agora());
        break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        // Reported again every few seconds while the page hangs, and also when the machine is only busy:
        // what the page holds is thrown away only when it does not come back.
        decisao = vigia_.sem_resposta(aplicacao_.agora());
        break;
    default:
        return S_OK; // a helper process, which the runtime starts again by itself
    }
    if (decisao == DecisaoFalha::desistir)
        erro_fatal(mensagem_pagina_falhando);
    if (decisao == DecisaoFalha::recarregar)
        recarregar();
    return S_OK;
}

void VistaWebView2::recarregar() {
    if (const HRESULT r = vista_->Reload(); FAILED(r)) {
        auto janela = janela_.lock();
        falha_da_vista(janela ? janela->rotulo() : std::string(), "the page could not be reloaded", r);
    }
}

void VistaWebView2::responder(std::uint64_t documento, const TextoPonte& resposta) {
    if (fechada_ || !vista_ || documento != documento_)
        return;
    const TextoPonte16 largo = utf16_da_ponte(resposta);
    vista_->PostWebMessageAsString(reinterpret_cast<const wchar_t*>(largo.c_str()));
}

} // namespace casca::win32
