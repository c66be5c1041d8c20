// What the shell asks of the WebView2 loader: the version of the runtime installed, and a new environment
// (the browser process with its data folder). The real loader is linked in; tests put a stand-in in its
// place before the application is built.
#pragma once

#include "casca/win32/webview2.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace casca::win32 {

struct RuntimeWebView2 {
    // S_OK with the version text, or the loader's error (a missing runtime among them).
    std::function<HRESULT(std::wstring& versao)> versao_instalada;
    // Starts creating an environment whose user data lives in `pasta_dados` (empty: the loader's
    // default); `pronto` is called on this thread's message loop with the outcome.
    std::function<HRESULT(const std::wstring& pasta_dados,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* pronto)>
        criar_ambiente;
    // The clock the web views time the runtime's failure reports by; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> relogio;
};

// The SDK's loader, linked into the program.
RuntimeWebView2 runtime_do_carregador();

// The runtime that applications built from now on use (the loader's unless replaced here).
void usar_runtime(RuntimeWebView2 runtime);
RuntimeWebView2 runtime_em_uso();

// The build error when no runtime can be had: names WebView2 and the loader's HRESULT.
std::string mensagem_sem_runtime(HRESULT resultado);

} // namespace casca::win32
