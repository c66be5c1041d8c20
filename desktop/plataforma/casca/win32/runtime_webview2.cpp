/*
 * Holds the process-wide choice of WebView2 runtime. A function-local static starts as the linked
 * loader's pair of calls and can be replaced or copied out, always under one mutex.
 */
#include "casca/win32/runtime_webview2.hpp"

#include <cstdio>
#include <mutex>

namespace casca::win32 {

namespace {

std::mutex trava_runtime;
RuntimeWebView2& runtime_escolhido() {
    // Built on first use, inside the lock of whichever of usar_runtime or runtime_em_uso runs
    // first.
    static RuntimeWebView2 runtime = runtime_do_carregador();
    return runtime;
}

} // namespace

std::string texto_hresult(HRESULT resultado) {
    char texto[16];
    // Sixteen bytes hold "0x", eight hex digits and the terminator; E_FAIL prints as 0x80004005.
    std::snprintf(texto, sizeof texto, "0x%08lX", static_cast<unsigned long>(resultado));
    return texto;
}

RuntimeWebView2 runtime_do_carregador() {
    return RuntimeWebView2{
        .versao_instalada =
            [](std::wstring& versao) {
                TextoCom texto;
                const HRESULT resultado =
                    GetAvailableCoreWebView2BrowserVersionString(nullptr, texto.receber());
                // The version text is copied out even on failure, so callers must decide by the
                // HRESULT.
                versao = texto.vista();
                return resultado;
            },
        .criar_ambiente =
            [](const std::wstring& pasta_dados,
               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* pronto) {
                // An empty folder is passed as null, which selects the loader's default location.
                return CreateCoreWebView2EnvironmentWithOptions(
                    nullptr, pasta_dados.empty() ? nullptr : pasta_dados.c_str(), nullptr, pronto);
            },
    };
}

void usar_runtime(RuntimeWebView2 runtime) {
    std::lock_guard bloqueio(trava_runtime);
    runtime_escolhido() = std::move(runtime);
}

RuntimeWebView2 runtime_em_uso() {
    std::lock_guard bloqueio(trava_runtime);
    // Returns a copy, so callers use the functions outside the lock.
    return runtime_escolhido();
}

std::string mensagem_sem_runtime(HRESULT resultado) {
    return "the Microsoft Edge WebView2 runtime is missing (HRESULT " + texto_hresult(resultado) +
           "): install the WebView2 runtime and start the program again";
}

} // namespace casca::win32
