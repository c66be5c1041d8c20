// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for the tests that run the programs with
// the SDK's real loader under Wine (runtime_substituto_test.cpp). The loader finds it where an installation
// of the runtime puts it (EBWebView\x64\ in the runtime folder that the registry names) and asks it for an
// environment: it hands out the stand-in runtime of webview2_falso.hpp.
//
// Inside the program it then plays the page, as nobody else is there to: once the shell has opened a page
// in a window, it asks for that page through the shell's resource hook, posts one numbered command call as
// the page's bridge would (the command named by ORVEL_SUBSTITUTO_COMANDO), writes what it saw and the answer
// into the file named by ORVEL_SUBSTITUTO_REGISTRO (JSON), and closes the window as a user would.
#include "windows/webview2_falso.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr UINT passo_ms = 20;
constexpr auto limite = 30s; // with no page or no answer by then, what was seen is written and the play ends

std::wstring variavel(const wchar_t* nome) {
    std::wstring valor(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(nome, valor.data(), static_cast<DWORD>(valor.size()));
    valor.resize(n < valor.size() ? n : 0);
    return valor;
}

// This process's play: the runtime handed out and how far the page has come.
struct Cena {
    std::shared_ptr<falso::Runtime> runtime = std::make_shared<falso::Runtime>();
    nlohmann::ordered_json registro = nlohmann::ordered_json::object();
    casca::win32::Com<falso::Controlador> controlador; // the window whose page is played
    std::chrono::steady_clock::time_point inicio;
    UINT_PTR relogio = 0;
    bool encerrada = false;
};

// Never destroyed: the program ends with the stand-in's objects still in its hands.
Cena& cena() {
    alignas(Cena) static unsigned char espaco[sizeof(Cena)];
    static Cena* const unica = ::new (static_cast<void*>(espaco)) Cena();
    return *unica;
}

void encerrar(Cena& c) {
    c.encerrada = true;
    KillTimer(nullptr, c.relogio);
    if (const std::wstring arquivo = variavel(L"ORVEL_SUBSTITUTO_REGISTRO"); !arquivo.empty()) {
        std::ofstream saida(fs::path(arquivo), std::ios::binary | std::ios::trunc);
        saida << c.registro.dump(2) << '\n';
    }
    if (c.controlador)
        PostMessageW(c.controlador->pai, WM_CLOSE, 0, 0); // what the system sends when a user closes it
}

// The page's first steps once its document is in place: the document itself through the resource hook,
// then one command call over the numbered channel.
void abrir_pagina(Cena& c, falso::Vista& vista) {
    const falso::Servido servido = vista.pedir(vista.fonte);
    const auto cabecalho = [&servido](const std::string& nome) {
        const auto achado = servido.cabecalhos.find(nome);
        return achado == servido.cabecalhos.end() ? nlohmann::ordered_json()
                                                  : nlohmann::ordered_json(achado->second);
    };
    c.registro["pagina"] = falso::utf8(vista.fonte);
    c.registro["servida"] = {{"interceptada", servido.interceptado},
                             {"estado", servido.estado},
                             {"tipo", cabecalho("Content-Type")},
                             {"politica", cabecalho("Content-Security-Policy")},
                             {"html", servido.bytes.find("<html") != std::string::npos}};
    const std::string pedido =
        "1 " + nlohmann::ordered_json{{"comando", falso::utf8(variavel(L"ORVEL_SUBSTITUTO_COMANDO"))},
                                      {"argumentos", nlohmann::ordered_json::object()}}
                   .dump();
    c.registro["pedido"] = pedido;
    vista.postar(pedido);
}

void CALLBACK tique(HWND, UINT, UINT_PTR, DWORD) {
    Cena& c = cena();
    if (c.encerrada)
        return;
    if (!c.controlador && c.runtime->ambiente) {
        for (const auto& controlador : c.runtime->ambiente->controladores) {
            if (!controlador->fechado && !controlador->vista->documentos.empty()) {
                c.controlador = controlador;
                abrir_pagina(c, *controlador->vista);
                break;
            }
        }
    }
    if (c.controlador) {
        for (const auto& postada : c.controlador->vista->postadas) {
            if (postada.starts_with("1 ")) {
                c.registro["resposta"] = postada;
                encerrar(c);
                return;
            }
        }
    }
    if (std::chrono::steady_clock::now() - c.inicio > limite) {
        c.registro["esgotado"] = true;
        encerrar(c);
    }
}

} // namespace

// The entry the loader looks up by name, called on the thread that asked the loader for an environment,
// with what that caller gave it (the user data folder, the options) and the loader's completion handler;
// the two leading arguments are the loader's own. The handler is called later, from this thread's
// message loop, as the runtime does.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, int, PCWSTR pasta_dados, IUnknown*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* pronto) {
    if (!pronto)
        return E_POINTER;
    // The loader lets go of the DLL once it has handed the call on; what is handed out lives here, so the
    // DLL keeps itself loaded for the rest of the process.
    HMODULE este = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(&cena), &este))
        return HRESULT_FROM_WIN32(GetLastError());
    Cena& c = cena();
    c.registro["pasta_dados"] = falso::utf8(pasta_dados ? pasta_dados : L"");
    c.inicio = std::chrono::steady_clock::now();
    const HRESULT resultado =
        falso::runtime_falso(c.runtime).criar_ambiente(pasta_dados ? pasta_dados : L"", pronto);
    if (SUCCEEDED(resultado) && !c.relogio)
        c.relogio = SetTimer(nullptr, 0, passo_ms, tique);
    return resultado;
}

// Asked by the loader whether the DLL may go: never, as it keeps itself loaded.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return S_FALSE;
}
