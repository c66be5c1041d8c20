// A stand-in for the WebView2 runtime, for the tests of the Win32 shell: objects of the SDK's own
// interfaces (environment, controller, web view, settings, requests, responses, event arguments) that
// record what the shell asks of them and play the page's side: documents that load, requests for
// resources, messages from the page, navigations and new-window requests, and the runtime's own failed
// processes. It lives on the UI thread and, like the runtime, reports completions later from that thread's
// message loop. Like the runtime, it sends a request that the resource hook did not answer to the network,
// here a loopback port of the test's choosing.
#pragma once

#include "alca.hpp"
#include "casca/win32/fila_interface.hpp"
#include "casca/win32/runtime_webview2.hpp"
#include "casca/win32/webview2.hpp"
#include "sistema/windows/texto_windows.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <winsock2.h> // the build's windows.h is the lean one, without the old winsock.h

namespace falso {

using casca::win32::Com;
using casca::win32::FilaInterface;
using casca::win32::TextoCom;

// Converts wide text from the WebView2 interfaces into the narrow strings that the recorded fields
// (ordem, scripts, postadas, documentos, canceladas) and Servido hold, so tests compare plain
// std::string values. largo goes the other way, for text a test supplies, such as a posted
// message.
inline std::string utf8(std::wstring_view texto) {
    return sistema::windows::estreito_substituindo(texto);
}
inline std::wstring largo(std::string_view texto) {
    return sistema::windows::largo_substituindo(texto);
}

// Hands out one more reference to `objeto` through an out-parameter.
template <class I> HRESULT entregar(I* objeto, I** saida) {
    // A null out-parameter gets E_POINTER and nothing is touched. A null objeto is allowed: the
    // caller receives null with S_OK and no reference is taken. Otherwise the object gets one
    // AddRef, which the receiver owns and must Release, as COM requires of out-parameters.
    if (!saida)
        return E_POINTER;
    *saida = objeto;
    if (objeto)
        objeto->AddRef();
    return S_OK;
}

// Allocates a copy of texto through casca::win32::texto_com. A null result from it is reported as
// E_OUTOFMEMORY, with *saida left null. On success the caller owns the string, as WebView2 expects
// of LPWSTR outputs.
inline HRESULT entregar_texto(std::wstring_view texto, LPWSTR* saida) {
    if (!saida)
        return E_POINTER;
    *saida = casca::win32::texto_com(texto);
    return *saida ? S_OK : E_OUTOFMEMORY;
}

// A Winsock socket; Winsock is started once for the process.
struct TracosSoquete {
    using Tipo = SOCKET;
    // These traits tell orvel::Alca how to hold a socket. INVALID_SOCKET is the empty value, and
    // any other value counts as open. Closing goes through closesocket and reports success only
    // when it returns 0.
    static Tipo nulo() noexcept { return INVALID_SOCKET; }
    static bool valido(Tipo soquete) noexcept { return soquete != INVALID_SOCKET; }
    static bool fechar(Tipo soquete) noexcept { return closesocket(soquete) == 0; }
};
using Soquete = orvel::Alca<TracosSoquete>;

inline bool winsock_pronto() {
    // A function-local static is initialised once, on first call, even with several threads, so
    // WSAStartup asking for Winsock 2.2 runs at most once per process. Its result is cached: if
    // startup fails, every later call answers false without retrying, and enviar_a_rede then sends
    // nothing.
    static const bool pronto = [] {
        WSADATA dados{};
        return WSAStartup(MAKEWORD(2, 2), &dados) == 0;
    }();
    return pronto;
}

// 127.0.0.1:porta.
inline sockaddr_in endereco_loopback(std::uint16_t porta) {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(porta);
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return endereco;
}

// Every method of interface I answering E_NOTIMPL; the stand-ins override what the shell uses.
template <class I> class Esboco;

// The methods of ICoreWebView2, for a stand-in of that interface or of a later version of it.
template <class I> class EsbocoVista : public casca::win32::ObjetoCom<I> {
public:
    // Every method here returns E_NOTIMPL, so a shell call that a concrete class did not override
    // comes back as a failed HRESULT the shell has to handle. Keeping the list in a template lets
    // Esboco<ICoreWebView2> and Esboco<ICoreWebView2_22> share it, since the later interface
    // inherits all of these methods.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                                 EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                                EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                                 EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                      EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                          EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                           EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                      EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                      EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                                EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                             ICoreWebView2CapturePreviewCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
        LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                       EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                       EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    RemoveWebResourceRequestedFilter(const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                       EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
};

// The plain interface takes the shared methods as they are; nothing here overrides them.
template <> class Esboco<ICoreWebView2> : public EsbocoVista<ICoreWebView2> {};

// ICoreWebView2_22, whose filter takes the sources of requests (documents, shared and service workers).
template <> class Esboco<ICoreWebView2_22> : public EsbocoVista<ICoreWebView2_22> {
public:
    // ICoreWebView2_2
    HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(
        ICoreWebView2WebResourceResponseReceivedEventHandler*, EventRegistrationToken*) override {
        // These are the methods that ICoreWebView2_2 through ICoreWebView2_22 add on top of
        // EsbocoVista, grouped under the version that introduces each. Vista derives from this
        // class so it can be asked for ICoreWebView2_22 and can answer the per-source filter
        // calls; everything else here stays E_NOTIMPL.
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*,
                                                   EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment**) override { return E_NOTIMPL; }
    // ICoreWebView2_3
    HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override { return E_NOTIMPL; }
    // ICoreWebView2_4
    HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler*,
                                               EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler*,
                                                   EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) override { return E_NOTIMPL; }
    // ICoreWebView2_5
    HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(
        ICoreWebView2ClientCertificateRequestedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_6
    HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override { return E_NOTIMPL; }
    // ICoreWebView2_7
    HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR, ICoreWebView2PrintSettings*,
                                         ICoreWebView2PrintToPdfCompletedHandler*) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_8
    HRESULT STDMETHODCALLTYPE add_IsMutedChanged(ICoreWebView2IsMutedChangedEventHandler*,
                                                 EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(
        ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL*) override { return E_NOTIMPL; }
    // ICoreWebView2_9
    HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(
        ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(
        COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    put_DefaultDownloadDialogCornerAlignment(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT) override { return E_NOTIMPL; }
    // ICoreWebView2_10
    HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(
        ICoreWebView2BasicAuthenticationRequestedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_11
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(
        LPCWSTR, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler*,
                                                       EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_12
    HRESULT STDMETHODCALLTYPE add_StatusBarTextChanged(ICoreWebView2StatusBarTextChangedEventHandler*,
                                                       EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_StatusBarTextChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR*) override { return E_NOTIMPL; }
    // ICoreWebView2_13
    HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile**) override { return E_NOTIMPL; }
    // ICoreWebView2_14
    HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
        ICoreWebView2ServerCertificateErrorDetectedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ServerCertificateErrorDetected(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(
        ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler*) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_15
    HRESULT STDMETHODCALLTYPE add_FaviconChanged(ICoreWebView2FaviconChangedEventHandler*,
                                                 EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT,
                                         ICoreWebView2GetFaviconCompletedHandler*) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_16
    HRESULT STDMETHODCALLTYPE Print(ICoreWebView2PrintSettings*,
                                    ICoreWebView2PrintCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PrintToPdfStream(ICoreWebView2PrintSettings*,
                                               ICoreWebView2PrintToPdfStreamCompletedHandler*) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_17
    HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(ICoreWebView2SharedBuffer*,
                                                       COREWEBVIEW2_SHARED_BUFFER_ACCESS, LPCWSTR) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_18
    HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(
        ICoreWebView2LaunchingExternalUriSchemeEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_LaunchingExternalUriScheme(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_19
    HRESULT STDMETHODCALLTYPE get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_20
    HRESULT STDMETHODCALLTYPE get_FrameId(UINT32*) override { return E_NOTIMPL; }
    // ICoreWebView2_21
    HRESULT STDMETHODCALLTYPE
    ExecuteScriptWithResult(LPCWSTR, ICoreWebView2ExecuteScriptWithResultCompletedHandler*) override {
        return E_NOTIMPL;
    }
    // ICoreWebView2_22
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS) override {
        // Vista overrides this call to record the filter together with the sources it takes; here
        // it only fails.
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS) override {
        return E_NOTIMPL;
    }
};

template <> class Esboco<ICoreWebView2Controller> : public casca::win32::ObjetoCom<ICoreWebView2Controller> {
public:
    // Every controller method fails here. Controlador overrides visibility, bounds, focus, parent
    // window, the position notice, Close and get_CoreWebView2.
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                    EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                           EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                            EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*,
                                                        EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2**) override { return E_NOTIMPL; }
};

template <>
class Esboco<ICoreWebView2Environment> : public casca::win32::ObjetoCom<ICoreWebView2Environment> {
public:
    // Ambiente overrides controller creation, response creation and the version string; the events
    // for new browser versions keep failing.
    HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                        ICoreWebView2WebResourceResponse**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
};

template <> class Esboco<ICoreWebView2Settings> : public casca::win32::ObjetoCom<ICoreWebView2Settings> {
public:
    // Each setting is a get/put pair; Ajustes replaces all nine pairs with accessors over bool
    // fields.
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
};

template <>
class Esboco<ICoreWebView2WebResourceRequestedEventArgs>
    : public casca::win32::ObjetoCom<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    // The event-argument, request and response bases that follow use the same pattern: each call
    // fails, and the concrete classes below override only what the shell reads or writes.
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*) override {
        return E_NOTIMPL;
    }
};

template <>
class Esboco<ICoreWebView2WebResourceRequest>
    : public casca::win32::ObjetoCom<ICoreWebView2WebResourceRequest> {
public:
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
};

template <>
class Esboco<ICoreWebView2WebResourceResponse>
    : public casca::win32::ObjetoCom<ICoreWebView2WebResourceResponse> {
public:
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }
};

template <>
class Esboco<ICoreWebView2NavigationStartingEventArgs>
    : public casca::win32::ObjetoCom<ICoreWebView2NavigationStartingEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }
};

template <>
class Esboco<ICoreWebView2NavigationCompletedEventArgs>
    : public casca::win32::ObjetoCom<ICoreWebView2NavigationCompletedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }
};

template <>
class Esboco<ICoreWebView2ContentLoadingEventArgs>
    : public casca::win32::ObjetoCom<ICoreWebView2ContentLoadingEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }
};

template <>
class Esboco<ICoreWebView2NewWindowRequestedEventArgs>
    : public casca::win32::ObjetoCom<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }
};

template <>
class Esboco<ICoreWebView2WebMessageReceivedEventArgs>
    : public casca::win32::ObjetoCom<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR*) override { return E_NOTIMPL; }
};

template <> class Esboco<ICoreWebView2Deferral> : public casca::win32::ObjetoCom<ICoreWebView2Deferral> {
public:
    // Complete fails in the base; Adiamento answers it.
    HRESULT STDMETHODCALLTYPE Complete() override { return E_NOTIMPL; }
};

class Adiamento final : public Esboco<ICoreWebView2Deferral> {
public:
    // Completing does nothing but succeed. Vista::pedir reads the response as soon as the hook's
    // Invoke returns. A hook that takes a deferral and puts its response only later is therefore
    // seen as having given no answer, and the request goes to the network.
    HRESULT STDMETHODCALLTYPE Complete() override { return S_OK; }
};

class Pedido final : public Esboco<ICoreWebView2WebResourceRequest> {
public:
    // A request that knows only its address.
    explicit Pedido(std::wstring uri) : uri_(std::move(uri)) {}
    // Each read allocates a fresh copy of the address, which the caller frees.
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return entregar_texto(uri_, uri); }
    // The method is GET whatever the address; content and headers stay E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* metodo) override { return entregar_texto(L"GET", metodo); }

private:
    std::wstring uri_;
};

// A response as the shell made it through the environment.
class Resposta final : public Esboco<ICoreWebView2WebResourceResponse> {
public:
    // Holds its own reference on the body stream through Com::copiar; a null stream stays null for
    // a bodiless response. The headers are kept as the single string the shell passed, unparsed,
    // and Vista::pedir splits them later.
    Resposta(IStream* conteudo, int estado, std::wstring frase, std::wstring cabecalhos)
        : conteudo(Com<IStream>::copiar(conteudo)), estado(estado), frase(std::move(frase)),
          cabecalhos(std::move(cabecalhos)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** saida) override {
        return entregar(conteudo.get(), saida);
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* saida) override {
        *saida = estado;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* saida) override {
        return entregar_texto(frase, saida);
    }

    // The fields are public so Vista::pedir can read status, phrase, raw headers and body straight
    // from the object after downcasting the response the hook put.
    Com<IStream> conteudo;
    int estado;
    std::wstring frase;
    std::wstring cabecalhos;
};

class ArgsRecurso final : public Esboco<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    // The request is made once, with the address, and every get_Request hands it out with a new
    // reference.
    explicit ArgsRecurso(std::wstring uri) : pedido_(casca::win32::criar_objeto<Pedido>(std::move(uri))) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** saida) override {
        // When the test marked the request unreadable (OrigemPedido::ilegivel), the hook gets
        // E_FAIL and no request object.
        if (ilegivel)
            return E_FAIL;
        // The template argument is explicit because pedido_.get() is a Pedido* while saida points
        // to the interface type. Deduction from the two would conflict.
        return entregar<ICoreWebView2WebResourceRequest>(pedido_.get(), saida);
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** saida) override {
        // This is null until the hook puts a response; after that the hook can read back what it
        // set.
        return entregar(resposta.get(), saida);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override {
        // Takes its own reference on what the hook put, so the response survives the hook's own
        // release. Putting null clears it, and pedir then sends the request to the network.
        resposta = Com<ICoreWebView2WebResourceResponse>::copiar(r);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** saida) override {
        // Each call makes a fresh deferral; once adiamento leaves scope, the out-parameter holds
        // its only reference.
        auto adiamento = casca::win32::criar_objeto<Adiamento>();
        return entregar<ICoreWebView2Deferral>(adiamento.get(), saida);
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* saida) override {
        *saida = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        return S_OK;
    }

    // Public so pedir can read what the hook answered once Invoke has returned.
    Com<ICoreWebView2WebResourceResponse> resposta;
    bool ilegivel = false; // the request object cannot be had

private:
    Com<Pedido> pedido_;
};

class ArgsInicio final : public Esboco<ICoreWebView2NavigationStartingEventArgs> {
public:
    // The id matches the ArgsConteudo and ArgsFim of the same navigation, so the shell can pair
    // the events of one navigation.
    ArgsInicio(std::wstring uri, UINT64 id) : uri_(std::move(uri)), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* saida) override { return entregar_texto(uri_, saida); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* saida) override {
        *saida = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* saida) override {
        *saida = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* saida) override {
        *saida = cancelar ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL valor) override {
        // Any nonzero BOOL counts as a cancel. navegar reads cancelar only after the starting
        // handler returns.
        cancelar = valor != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* saida) override {
        *saida = id_;
        return S_OK;
    }

    bool cancelar = false;

private:
    std::wstring uri_;
    UINT64 id_;
};

class ArgsConteudo final : public Esboco<ICoreWebView2ContentLoadingEventArgs> {
public:
    explicit ArgsConteudo(UINT64 id) : id_(id) {}
    // Never an error page; content loading is raised only for a committed document.
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* saida) override {
        *saida = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* saida) override {
        *saida = id_;
        return S_OK;
    }

private:
    UINT64 id_;
};

class ArgsFim final : public Esboco<ICoreWebView2NavigationCompletedEventArgs> {
public:
    // One completion type covers success and every kind of failure.
    ArgsFim(bool sucesso, UINT64 id) : sucesso_(sucesso), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* saida) override {
        *saida = sucesso_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* saida) override {
        *saida = sucesso_ ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                          : COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* saida) override {
        *saida = id_;
        return S_OK;
    }

private:
    bool sucesso_;
    UINT64 id_;
};

class ArgsNovaJanela final : public Esboco<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    // Records the shell's answer to a window.open: tratado comes from put_Handled, and nova_janela
    // from put_NewWindow.
    explicit ArgsNovaJanela(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* saida) override { return entregar_texto(uri_, saida); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* nova) override {
        // Only whether a web view was given is kept. The pointer itself is not held, so no
        // reference is taken on it.
        nova_janela = nova != nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL valor) override {
        // Any nonzero BOOL counts as handled; pedir_janela reads tratado after the handler
        // returns.
        tratado = valor != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* saida) override {
        *saida = tratado ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* saida) override {
        *saida = TRUE;
        return S_OK;
    }

    bool tratado = false;
    bool nova_janela = false;

private:
    std::wstring uri_;
};

class ArgsMensagem final : public Esboco<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // fonte is the sending document's address and texto is the message. Only the string form is
    // answered; get_WebMessageAsJson keeps failing.
    ArgsMensagem(std::wstring fonte, std::wstring texto)
        : fonte_(std::move(fonte)), texto_(std::move(texto)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* saida) override { return entregar_texto(fonte_, saida); }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* saida) override {
        return entregar_texto(texto_, saida);
    }

private:
    std::wstring fonte_;
    std::wstring texto_;
};

// A failed process as the runtime reports it. With a reason, its arguments also offer the reason and the
// exit code (ICoreWebView2ProcessFailedEventArgs2), as later runtimes do; without, as the first ones.
struct FalhaProcesso {
    // The kind of failed process the shell is told about.
    COREWEBVIEW2_PROCESS_FAILED_KIND tipo;
    // When this is empty, QueryInterface refuses ICoreWebView2ProcessFailedEventArgs2, so the
    // shell sees only the first interface.
    std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> motivo;
    // The exit code handed out through the second interface; it is 1 unless a test sets another.
    int codigo_saida = 1;
};

// Implements the second interface, which extends the first, so one object can be asked for either.
// The QueryInterface override decides what is offered.
class ArgsFalhaProcesso final : public casca::win32::ObjetoCom<ICoreWebView2ProcessFailedEventArgs2> {
public:
    explicit ArgsFalhaProcesso(FalhaProcesso falha) : falha_(falha) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** saida) override {
        // The base interface is answered here by hand, with a cast from this object, so the shell
        // finds it whether or not a reason was given. The object takes one more reference for the
        // caller.
        if (saida && IsEqualIID(iid, IID_ICoreWebView2ProcessFailedEventArgs)) {
            *saida = static_cast<ICoreWebView2ProcessFailedEventArgs*>(this);
            AddRef();
            return S_OK;
        }
        // Without a reason, asking for the second interface fails with E_NOINTERFACE and a null
        // out-parameter. The shell then takes the path for runtimes that report only the kind.
        if (saida && IsEqualIID(iid, IID_ICoreWebView2ProcessFailedEventArgs2) && !falha_.motivo) {
            *saida = nullptr;
            return E_NOINTERFACE;
        }
        // Everything else goes to ObjetoCom, including the second interface when a reason exists.
        return ObjetoCom::QueryInterface(iid, saida);
    }
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* saida) override {
        *saida = falha_.tipo;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* saida) override {
        *saida = falha_.motivo.value_or(COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ExitCode(int* saida) override {
        *saida = falha_.codigo_saida;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection**) override {
        return E_NOTIMPL;
    }

private:
    FalhaProcesso falha_;
};

// The settings with the runtime's defaults (everything on).
class Ajustes final : public Esboco<ICoreWebView2Settings> {
public:
// Defines, for one setting, a getter that reports the bool field as TRUE or FALSE and a setter
// that stores any nonzero BOOL as true. A test can then read back what the shell put:
// put_IsStatusBarEnabled(FALSE) makes barra_de_estado false, and get_IsStatusBarEnabled then
// yields FALSE.
#define ORVEL_AJUSTE(nome, campo)                                                                            \
    HRESULT STDMETHODCALLTYPE get_##nome(BOOL* saida) override {                                             \
        *saida = campo ? TRUE : FALSE;                                                                       \
        return S_OK;                                                                                         \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE put_##nome(BOOL valor) override {                                              \
        campo = valor != FALSE;                                                                              \
        return S_OK;                                                                                         \
    }
    ORVEL_AJUSTE(IsScriptEnabled, scripts)
    ORVEL_AJUSTE(IsWebMessageEnabled, mensagens)
    ORVEL_AJUSTE(AreDefaultScriptDialogsEnabled, dialogos)
    ORVEL_AJUSTE(IsStatusBarEnabled, barra_de_estado)
    ORVEL_AJUSTE(AreDevToolsEnabled, ferramentas)
    ORVEL_AJUSTE(AreDefaultContextMenusEnabled, menus)
    ORVEL_AJUSTE(AreHostObjectsAllowed, objetos_hospedeiros)
    ORVEL_AJUSTE(IsZoomControlEnabled, zoom)
    ORVEL_AJUSTE(IsBuiltInErrorPageEnabled, pagina_de_erro)
#undef ORVEL_AJUSTE

    bool scripts = true, mensagens = true, dialogos = true, barra_de_estado = true, ferramentas = true,
         menus = true, objetos_hospedeiros = true, zoom = true, pagina_de_erro = true;
};

// What a request for a resource got.
struct Servido {
    // True only when the hook put a response; the fields below then come from that response.
    bool interceptado = false;
    // The status the response was made with; it stays 0 when the request was not intercepted.
    int estado = 0;
    std::string frase;
    // Parsed from the response's "Name: value" lines, which are separated by CRLF. A repeated name
    // keeps its last value.
    std::map<std::string, std::string> cabecalhos;
    // The whole body read from the response stream, byte for byte.
    std::string bytes;
    bool rede = false; // sent to the network: no filter took it, or the hook left it without an answer
};

// Where a request for a resource comes from.
struct OrigemPedido {
    // A bit flag matched against each filter's sources with bitwise AND. The default, a document
    // request, also matches filters added through the older call.
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS fonte =
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
    bool ilegivel = false; // the runtime cannot hand the request object to the hook
};

class Vista;

// How the stand-in's web views behave, as a given runtime would.
struct OpcoesVista {
    // When false, Vista refuses ICoreWebView2_22. The shell can then add filters only through the
    // older call, which records them for documents only.
    bool filtro_por_fonte = true; // ICoreWebView2_22 offered (runtimes since 1.0.2365)
    // The loopback port where a request sent to the network lands (the local origin's host is the
    // loopback address): a connection, nothing more. 0: it lands nowhere.
    std::uint16_t porta_rede = 0;
    // navegar calls this at its end, after the completion event, with the web view.
    // navegar_substituida does not call it.
    std::function<void(Vista&)> documento_carregado; // after each document has loaded (UI thread)
    // Reload still counts in recargas when this is false, but it queues no navigation, so no
    // events follow.
    bool recarga_carrega = true; // false: a reload is taken and loads nothing, as in a page that hangs
};

// The web view, with the page's side.
class Vista final : public Esboco<ICoreWebView2_22> {
public:
    // Shares the UI thread's queue with the environment. Work queued there runs later from the
    // message loop, which is how Navigate, Reload and script registration complete asynchronously.
    explicit Vista(std::shared_ptr<FilaInterface> fila, OpcoesVista opcoes = {})
        : opcoes(std::move(opcoes)), fila_(std::move(fila)) {}

    // ICoreWebView2, and ICoreWebView2_22 when the runtime has it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** saida) override {
        // ICoreWebView2 is answered directly with a cast to that base, so it is offered even when
        // ICoreWebView2_22 is refused.
        if (saida && IsEqualIID(iid, IID_ICoreWebView2)) {
            *saida = static_cast<ICoreWebView2*>(this);
            AddRef();
            return S_OK;
        }
        // With filtro_por_fonte false, asking for ICoreWebView2_22 fails with a null pointer, so
        // the shell sees an older runtime. Any other interface, including ICoreWebView2_22 when it
        // is offered, goes to the base.
        if (saida && IsEqualIID(iid, IID_ICoreWebView2_22) && !opcoes.filtro_por_fonte) {
            *saida = nullptr;
            return E_NOINTERFACE;
        }
        return Esboco<ICoreWebView2_22>::QueryInterface(iid, saida);
    }

    // --- What the shell calls ---
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** saida) override {
        // Hands out the same Ajustes object each time, so the settings the shell puts are visible
        // to tests through ajustes.
        return entregar<ICoreWebView2Settings>(ajustes.get(), saida);
    }
    // fonte is the address of the last committed document; it is empty until the first one.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* saida) override { return entregar_texto(fonte, saida); }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        // After Close through the controller, navigation is refused with E_ABORT, and nothing is
        // recorded or queued.
        if (fechada)
            return E_ABORT;
        // The call is recorded at once, while the navigation itself runs later. Comparing this
        // entry with "script registrado" in ordem shows whether the shell waited for script
        // registration before navigating.
        ordem.push_back("navegar " + utf8(uri));
        // The queued task holds its own reference, so the web view outlives a shell release that
        // comes before the queue runs. The address is copied because the caller's string need not
        // outlive the call.
        auto eu = Com<Vista>::copiar(this);
        fila_->depois([eu, destino = std::wstring(uri)] { eu->navegar(destino); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* pronto) override {
        // The script is stored at once, but scripts_registrados catches up only when the queued
        // completion runs. A document committed in between records the older count in its
        // Documento.
        scripts.push_back(utf8(script));
        ordem.push_back("script");
        auto eu = Com<Vista>::copiar(this);
        auto retorno = Com<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::copiar(pronto);
        fila_->depois([eu, retorno] {
            eu->ordem.push_back("script registrado");
            // Counts every script added so far, including any added after this one but before this
            // task ran.
            eu->scripts_registrados = eu->scripts.size();
            // The completion handler is optional. When one is given, it gets S_OK and the
            // identifier "1" for every script.
            if (retorno)
                retorno->Invoke(S_OK, L"1");
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR texto) override {
        // Posted messages are only recorded; nothing reaches the page.
        postadas.push_back(utf8(texto));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        // filtros and fontes_dos_filtros are parallel: index i of one describes the same filter as
        // index i of the other, and filtrado relies on that.
        filtros.push_back(uri);
        // The filter of the first web views: documents only.
        fontes_dos_filtros.push_back(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS fontes) override {
        // Records the filter in the same way, but keeps the sources the shell chose.
        filtros.push_back(uri);
        fontes_dos_filtros.push_back(fontes);
        return S_OK;
    }
    // A reload is a new navigation of the current address.
    HRESULT STDMETHODCALLTYPE Reload() override {
        // Like Navigate, Reload is refused once the web view is closed; a refused reload is not
        // counted.
        if (fechada)
            return E_ABORT;
        ++recargas;
        if (!opcoes.recarga_carrega)
            return S_OK;
        auto eu = Com<Vista>::copiar(this);
        // The address is read when the task runs, not when Reload is called, so a navigation
        // committed in between is the one that gets reloaded.
        fila_->depois([eu] { eu->navegar(eu->fonte); });
        return S_OK;
    }
// Defines add and remove for one event over a single handler field. Adding stores its own
// reference and hands out a token from a counter shared by all events, so tokens run 1, 2, 3
// across registrations. Adding again replaces the earlier handler. Removing ignores the token and
// drops whatever handler the field holds.
#define ORVEL_EVENTO(nome, Manipulador, campo)                                                               \
    HRESULT STDMETHODCALLTYPE add_##nome(Manipulador* manipulador, EventRegistrationToken* ficha) override { \
        campo = Com<Manipulador>::copiar(manipulador);                                                       \
        ficha->value = ++fichas_;                                                                            \
        return S_OK;                                                                                         \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE remove_##nome(EventRegistrationToken) override {                               \
        campo.soltar();                                                                                      \
        return S_OK;                                                                                         \
    }
    ORVEL_EVENTO(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, ao_pedir_recurso)
    ORVEL_EVENTO(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, ao_iniciar)
    ORVEL_EVENTO(ContentLoading, ICoreWebView2ContentLoadingEventHandler, ao_carregar)
    ORVEL_EVENTO(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, ao_concluir)
    ORVEL_EVENTO(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, ao_pedir_janela)
    ORVEL_EVENTO(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, ao_receber)
    ORVEL_EVENTO(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, ao_falhar_processo)
#undef ORVEL_EVENTO

    // --- The page's side (UI thread) ---

    // A navigation as the runtime makes it: starting (the shell may cancel), then the new document
    // committed and loaded. True when the document was committed.
    bool navegar(const std::wstring& uri) {
        // A closed web view loads nothing and raises no events.
        if (fechada)
            return false;
        // Ids start at 1 and one counter serves every kind of navigation. The start, content and
        // completion arguments of one navigation carry the same id, and different navigations
        // never share one.
        const UINT64 id = ++navegacoes_;
        auto inicio = casca::win32::criar_objeto<ArgsInicio>(uri, id);
        // Every handler is optional; with none registered, the navigation still commits.
        if (ao_iniciar)
            ao_iniciar->Invoke(this, inicio.get());
        // A cancel put by the starting handler ends the navigation. The address goes to canceladas
        // and completion reports failure with the same id. fonte and documentos are left as they
        // were.
        if (inicio->cancelar) {
            canceladas.push_back(utf8(uri));
            if (ao_concluir)
                ao_concluir->Invoke(this, casca::win32::criar_objeto<ArgsFim>(false, id).get());
            return false;
        }
        // fonte changes before ContentLoading fires, so the shell's handlers already see the new
        // address through get_Source.
        fonte = uri;
        // Records how many scripts were registered at the moment of commit.
        documentos.push_back({utf8(uri), scripts_registrados});
        // The order is ContentLoading, then a successful NavigationCompleted, then the test's
        // callback.
        if (ao_carregar)
            ao_carregar->Invoke(this, casca::win32::criar_objeto<ArgsConteudo>(id).get());
        if (ao_concluir)
            ao_concluir->Invoke(this, casca::win32::criar_objeto<ArgsFim>(true, id).get());
        if (opcoes.documento_carregado)
            opcoes.documento_carregado(*this);
        return true;
    }

    // A navigation that loads nothing (a failed load): it starts, then completes without success.
    void navegar_sem_sucesso(const std::wstring& uri) {
        // Raises only a start and a failed completion, with one fresh id. A cancel put at start is
        // not read. fonte and documentos stay unchanged, so the previous document stays current.
        const UINT64 id = ++navegacoes_;
        if (ao_iniciar)
            ao_iniciar->Invoke(this, casca::win32::criar_objeto<ArgsInicio>(uri, id).get());
        if (ao_concluir)
            ao_concluir->Invoke(this, casca::win32::criar_objeto<ArgsFim>(false, id).get());
    }

    // A navigation replaced by a newer one before its document was committed: the first starts, the
    // second starts, the first completes without success, then the second loads.
    void navegar_substituida(const std::wstring& primeira, const std::wstring& segunda) {
        // Both ids are drawn in declaration order: with navegacoes_ at 4, the first navigation
        // gets 5 and the second gets 6.
        const UINT64 a = ++navegacoes_, b = ++navegacoes_;
        // Both starts are raised before any completion. A cancel on either is not consulted, so
        // the second always commits.
        if (ao_iniciar) {
            ao_iniciar->Invoke(this, casca::win32::criar_objeto<ArgsInicio>(primeira, a).get());
            ao_iniciar->Invoke(this, casca::win32::criar_objeto<ArgsInicio>(segunda, b).get());
        }
        // The first completes as failed only after the second has started, so the shell receives a
        // failure whose id is no longer the latest navigation's.
        if (ao_concluir)
            ao_concluir->Invoke(this, casca::win32::criar_objeto<ArgsFim>(false, a).get());
        // Commits the second navigation, then raises ContentLoading and a successful completion
        // with its id; documento_carregado is not called here.
        fonte = segunda;
        documentos.push_back({utf8(segunda), scripts_registrados});
        if (ao_carregar)
            ao_carregar->Invoke(this, casca::win32::criar_objeto<ArgsConteudo>(b).get());
        if (ao_concluir)
            ao_concluir->Invoke(this, casca::win32::criar_objeto<ArgsFim>(true, b).get());
    }

    // One of the runtime's processes failed.
    void falhar_processo(FalhaProcesso falha) {
        // The failure is dropped when no handler is registered or once the web view is closed.
        if (ao_falhar_processo && !fechada)
            ao_falhar_processo->Invoke(this, casca::win32::criar_objeto<ArgsFalhaProcesso>(falha).get());
    }
    void falhar_processo(COREWEBVIEW2_PROCESS_FAILED_KIND tipo) {
        // Only the kind is given, so motivo is empty and the arguments offer just the first
        // interface.
        falhar_processo(FalhaProcesso{tipo});
    }

    // A request of the page for `uri`, as the runtime hands it to the resource hook when a filter for its
    // source matches; else, or when the hook gives no answer, the request goes to the network.
    Servido pedir(const std::wstring& uri, OrigemPedido origem = {}) {
        // Starts with both rede and interceptado false.
        Servido servido;
        // The request goes to the network when no filter matches both its address and its source,
        // or when no hook is registered. The hook is asked only about requests that a filter
        // takes.
        if (!filtrado(uri, origem.fonte) || !ao_pedir_recurso) {
            servido.rede = true;
            enviar_a_rede();
            return servido;
        }
        auto argumentos = casca::win32::criar_objeto<ArgsRecurso>(uri);
        // ilegivel makes the hook's get_Request fail.
        argumentos->ilegivel = origem.ilegivel;
        ao_pedir_recurso->Invoke(this, argumentos.get());
        // The response must be one made by Ambiente::CreateWebResourceResponse, since it is
        // downcast to Resposta without a check.
        auto* resposta = static_cast<Resposta*>(argumentos->resposta.get());
        // A hook that returns without putting a response, or puts null, leaves the request to the
        // network.
        if (!resposta) {
            servido.rede = true;
            enviar_a_rede();
            return servido;
        }
        servido.interceptado = true;
        servido.estado = resposta->estado;
        servido.frase = utf8(resposta->frase);
        // For example, "Content-Type: text/html\r\nX-A: 1" gives two entries. A line with no ": "
        // is skipped, and a trailing "\r\n" simply ends the loop.
        std::string cabecalhos = utf8(resposta->cabecalhos);
        for (std::size_t inicio = 0; inicio < cabecalhos.size();) {
            std::size_t fim = cabecalhos.find("\r\n", inicio);
            if (fim == std::string::npos)
                fim = cabecalhos.size();
            const std::string linha = cabecalhos.substr(inicio, fim - inicio);
            if (auto dois_pontos = linha.find(": "); dois_pontos != std::string::npos)
                servido.cabecalhos[linha.substr(0, dois_pontos)] = linha.substr(dois_pontos + 2);
            // Steps past the CRLF. When fim is the end of the string, inicio goes past the size
            // and the loop stops.
            inicio = fim + 2;
        }
        // A bodiless response leaves bytes empty.
        if (resposta->conteudo) {
            LARGE_INTEGER zero{};
            // Rewinds first, since the stream position is wherever the shell left it after
            // writing. The result of Seek is not checked.
            resposta->conteudo->Seek(zero, STREAM_SEEK_SET, nullptr);
            char bloco[4096];
            ULONG lidos = 0;
            // Reads in 4096-byte blocks until a read fails or returns no bytes. A 10000-byte body
            // takes reads of 4096, 4096 and 1808 bytes, then one that returns 0.
            while (SUCCEEDED(resposta->conteudo->Read(bloco, sizeof bloco, &lidos)) && lidos > 0)
                servido.bytes.append(bloco, lidos);
        }
        return servido;
    }

    // The page's window.chrome.webview.postMessage(texto), from a document at `origem` (the current
    // document's address when empty).
    void postar(const std::string& texto, const std::wstring& origem = {}) {
        // The message is dropped when no handler is registered or once the web view is closed.
        if (ao_receber && !fechada)
            ao_receber->Invoke(
                this, casca::win32::criar_objeto<ArgsMensagem>(origem.empty() ? fonte : origem, largo(texto))
                          .get());
    }

    // window.open(uri): whether the shell handled it, and whether it gave a window to open it in.
    std::pair<bool, bool> pedir_janela(const std::wstring& uri) {
        // Both parts are false when no handler is registered or when the handler sets neither.
        auto argumentos = casca::win32::criar_objeto<ArgsNovaJanela>(uri);
        if (ao_pedir_janela)
            ao_pedir_janela->Invoke(this, argumentos.get());
        return {argumentos->tratado, argumentos->nova_janela};
    }

    // One committed document; documentos keeps them in order of commit.
    struct Documento {
        std::string endereco;
        std::size_t scripts_registrados; // scripts for new documents in place when it was committed
    };

    // Created with every setting on; get_Settings hands out this same object.
    Com<Ajustes> ajustes = casca::win32::criar_objeto<Ajustes>();
    std::wstring fonte;
    std::vector<std::string> ordem;   // "script", "script registrado", "navegar <uri>"
    std::vector<std::string> scripts; // added for document creation
    // Set only when a queued script completion runs, not when a script is added.
    std::size_t scripts_registrados = 0;
    std::vector<std::wstring> filtros;
    // The request sources each filter takes.
    std::vector<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS> fontes_dos_filtros;
    std::vector<std::string> postadas; // PostWebMessageAsString
    std::vector<Documento> documentos;
    // The addresses of navigations cancelled at start, in order.
    std::vector<std::string> canceladas;
    // Set by Controlador::Close. Navigate and Reload then fail, and navegar, falhar_processo and
    // postar do nothing.
    bool fechada = false;
    // Counts every accepted Reload, including the ones that load nothing.
    int recargas = 0;
    OpcoesVista opcoes;

private:
    // A filter ending in '*' matches any address that starts with the text before the star; any
    // other filter matches only the exact address. The request's source must also share a bit with
    // the filter's sources. Filter "abc*" matches "abcd" and "abc" but not "ab", and a
    // service-worker request misses a filter added for documents only.
    bool filtrado(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS fonte) const {
        for (std::size_t i = 0; i < filtros.size(); ++i) {
            const std::wstring& filtro = filtros[i];
            if ((fontes_dos_filtros[i] & fonte) &&
                (filtro.ends_with(L'*')
                     ? uri.starts_with(std::wstring_view(filtro).substr(0, filtro.size() - 1))
                     : uri == filtro))
                return true;
        }
        return false;
    }

    void enviar_a_rede() const {
        // With port 0, or when Winsock could not start, nothing is sent, but the caller has
        // already set rede to true.
        if (!opcoes.porta_rede || !winsock_pronto())
            return;
        // Only a TCP connection attempt to the loopback port: no bytes are written and the result
        // of connect is not checked. The socket closes when soquete leaves scope. A test listening
        // on the port can count connections to see how many requests reached the network.
        Soquete soquete(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        const sockaddr_in destino = endereco_loopback(opcoes.porta_rede);
        if (soquete)
            connect(soquete.get(), reinterpret_cast<const sockaddr*>(&destino), sizeof destino);
    }

    std::shared_ptr<FilaInterface> fila_;
    // One handler per event, each held with its own reference. A field is null when no handler is
    // registered or after removal.
    Com<ICoreWebView2WebResourceRequestedEventHandler> ao_pedir_recurso;
    Com<ICoreWebView2NavigationStartingEventHandler> ao_iniciar;
    Com<ICoreWebView2ContentLoadingEventHandler> ao_carregar;
    Com<ICoreWebView2NavigationCompletedEventHandler> ao_concluir;
    Com<ICoreWebView2NewWindowRequestedEventHandler> ao_pedir_janela;
    Com<ICoreWebView2WebMessageReceivedEventHandler> ao_receber;
    Com<ICoreWebView2ProcessFailedEventHandler> ao_falhar_processo;
    // Shared by all event registrations; it starts at 0, so the first token is 1.
    INT64 fichas_ = 0;
    // The last navigation id handed out; the first navigation gets 1.
    UINT64 navegacoes_ = 0;
};

// Holds the parent window and the web view it was made for; the fields are public so tests can
// read what the shell set.
class Controlador final : public Esboco<ICoreWebView2Controller> {
public:
    // The controller keeps its own reference on the Vista.
    Controlador(HWND pai, Com<Vista> vista) : pai(pai), vista(std::move(vista)) {}
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* saida) override {
        *saida = visivel ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL valor) override {
        // Any nonzero BOOL counts as visible; a new controller starts hidden.
        visivel = valor != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* saida) override {
        *saida = limites;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT valor) override {
        limites = valor;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
        // Only counted; the reason is ignored.
        ++focos;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        // Only counted, so a test can check that the shell reports moves of the parent window.
        ++movimentos;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* saida) override {
        *saida = pai;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // Closing marks both the controller and the web view. The web view then refuses navigation
        // and page events, even if the shell still holds a reference to it.
        fechado = true;
        vista->fechada = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** saida) override {
        // After Close the web view can no longer be obtained, and the out-parameter is left
        // untouched.
        if (fechado)
            return E_ABORT;
        // The template argument is explicit because vista.get() is a Vista* while saida points to
        // ICoreWebView2*.
        return entregar<ICoreWebView2>(vista.get(), saida);
    }

    HWND pai;
    Com<Vista> vista;
    RECT limites{};
    bool visivel = false;
    bool fechado = false;
    int focos = 0;
    int movimentos = 0;
};

class Ambiente final : public Esboco<ICoreWebView2Environment> {
public:
    // The queue is shared with every web view this environment makes.
    explicit Ambiente(std::shared_ptr<FilaInterface> fila) : fila_(std::move(fila)) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND pai, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* pronto) override {
        // Each call makes a new web view with a copy of opcoes_vista as it stands now. Later
        // changes to opcoes_vista affect only web views made after them.
        auto controlador = casca::win32::criar_objeto<Controlador>(
            pai, casca::win32::criar_objeto<Vista>(fila_, opcoes_vista));
        // Stored before the completion runs, so a test can find the controller through
        // controlador_de as soon as the shell has asked for it.
        controladores.push_back(controlador);
        auto retorno = Com<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::copiar(pronto);
        // The shell's handler gets the controller later, from the UI thread's queue. The lambda
        // holds references to both, which keeps them alive until then.
        fila_->depois([controlador, retorno] { retorno->Invoke(S_OK, controlador.get()); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* conteudo, int estado, LPCWSTR frase,
                                                        LPCWSTR cabecalhos,
                                                        ICoreWebView2WebResourceResponse** saida) override {
        // Only responses with a body are refused, and only while the counter is positive. With
        // respostas_recusadas at 1, the first response with a body fails with E_OUTOFMEMORY, the
        // counter drops to 0, and the next one succeeds. Bodiless responses are never refused and
        // do not use up the counter.
        if (conteudo && respostas_recusadas > 0) {
            --respostas_recusadas;
            return E_OUTOFMEMORY;
        }
        // A null phrase or null header text becomes an empty string.
        auto resposta = casca::win32::criar_objeto<Resposta>(conteudo, estado, frase ? frase : L"",
                                                             cabecalhos ? cabecalhos : L"");
        return entregar<ICoreWebView2WebResourceResponse>(resposta.get(), saida);
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* saida) override {
        // A fixed version string, the same one versao_instalada reports.
        return entregar_texto(L"120.0.0.0", saida);
    }

    // The controller of the window `pai`, when one was asked for.
    Controlador* controlador_de(HWND pai) const {
        // Returns the first controller made for that window, or null when the shell never asked
        // for one for it.
        for (const auto& c : controladores)
            if (c->pai == pai)
                return c.get();
        return nullptr;
    }

    std::vector<Com<Controlador>> controladores;
    OpcoesVista opcoes_vista;    // for the web views it makes
    int respostas_recusadas = 0; // the next responses with a body that it refuses to make

private:
    std::shared_ptr<FilaInterface> fila_;
};

// The stand-in runtime injected in place of the loader: what the shell asked of it, and its environment.
struct Runtime {
    // A failing HRESULT here makes versao_instalada fail and leave the caller's version text
    // untouched.
    HRESULT versao = S_OK;    // what the version query answers
    std::wstring pasta_dados; // the data folder the shell asked for
    // Counts calls to criar_ambiente, including ones that fail because no queue could be made.
    int ambientes_pedidos = 0;
    // Replaced on each environment request, so it holds the latest environment.
    Com<Ambiente> ambiente;                        // made on the UI thread at the shell's request
    // Copied into each environment when it is made; later changes affect only environments made
    // after them.
    OpcoesVista vista;                             // for the web views of its environment
    std::chrono::steady_clock::time_point agora{}; // the shell's clock: stands still unless a test moves it
};

// Builds the runtime the shell is given as three callbacks. They share runtime through their
// captures, so the test reads and changes the same object the shell uses.
inline casca::win32::RuntimeWebView2 runtime_falso(std::shared_ptr<Runtime> runtime) {
    // relogio reads agora on each call, so the shell's time moves only when a test changes it. A
    // default time_point starts at the clock's epoch.
    return casca::win32::RuntimeWebView2{
        .versao_instalada =
            [runtime](std::wstring& versao) {
                // The version text is written only on success, and the HRESULT is passed back as
                // the test set it.
                if (SUCCEEDED(runtime->versao))
                    versao = L"120.0.0.0";
                return runtime->versao;
            },
        .criar_ambiente =
            [runtime](const std::wstring& pasta,
                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* pronto) {
                // The count and the folder are recorded before anything can fail.
                ++runtime->ambientes_pedidos;
                runtime->pasta_dados = pasta;
                // Each environment gets a new queue for the UI thread. If none can be made, the
                // request fails with E_FAIL and no environment is made.
                auto fila = FilaInterface::criar();
                if (!fila)
                    return E_FAIL;
                runtime->ambiente = casca::win32::criar_objeto<Ambiente>(fila);
                // The web views' options are copied from the runtime at this moment.
                runtime->ambiente->opcoes_vista = runtime->vista;
                auto retorno =
                    Com<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::copiar(pronto);
                // The environment is delivered later, from the queue. The task reads
                // runtime->ambiente when it runs, so it hands over whichever environment is
                // current at that time.
                fila->depois([runtime, retorno] { retorno->Invoke(S_OK, runtime->ambiente.get()); });
                return S_OK;
            },
        .relogio = [runtime] { return runtime->agora; },
    };
}

} // namespace falso
