/*
 * Runs the Windows side of the application. criar_aplicacao checks that a WebView2 runtime is
 * installed, joins this thread to a single-threaded COM apartment and makes the UI work queue, and
 * only then builds an AplicacaoWin32. Each window made by criar_janela is kept by label together
 * with its web view, and the window's events reach the view only through weak pointers. One
 * WebView2 environment is requested when the first window needs it; views made before it arrives
 * wait in a list and are all created once it is ready. executar opens the configured windows and
 * pumps messages until WM_QUIT, which is posted by sair or by the loss of the last window.
 */
#include "casca/win32/aplicacao_win32.hpp"

#include "casca/win32/vista_webview2.hpp"
#include "sistema/windows/texto_windows.hpp"

#include <knownfolders.h>
#include <shlobj.h>

namespace casca::win32 {

// Returns an empty string when the folder lookup fails or gives an empty path. For example, a
// local folder C:\Data and identifier "app" give C:\Data\app.
std::wstring pasta_dados_webview(std::string_view identificador) {
    PWSTR local = nullptr;
    std::wstring pasta;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) && local && *local) {
        pasta = local;
        pasta += L'\\';
        pasta += sistema::windows::largo_substituindo(identificador);
    }
    // Runs on every path, because the lookup may hand back memory even when it fails; a null
    // pointer is accepted.
    CoTaskMemFree(local);
    return pasta;
}

AplicacaoWin32::AplicacaoWin32(Partes partes, RuntimeWebView2 runtime, std::shared_ptr<FilaInterface> fila)
    : AplicacaoBase(std::move(partes)), runtime_(std::move(runtime)), fila_(std::move(fila)) {}

// The queue is closed first, so no queued work runs against a half-destroyed application.
AplicacaoWin32::~AplicacaoWin32() {
    fila_->encerrar();
    for (auto& [rotulo, registro] : janelas_) {
        // Clearing the events keeps the destruida handler, which captures this, from calling
        // janela_destruida and erasing from janelas_ while this loop walks the map.
        registro.janela->definir_eventos({});
        registro.vista->fechar();
    }
    janelas_.clear();
    // The environment reference has to be released before CoUninitialize ends the apartment.
    ambiente_.soltar();
    CoUninitialize(); // balances criar_aplicacao's CoInitializeEx
}

std::shared_ptr<Janela> AplicacaoWin32::janela(std::string_view rotulo) {
    auto achada = janelas_.find(rotulo);
    return achada == janelas_.end() ? nullptr : achada->second.janela;
}

// A duplicate label fails before any native window is made.
orvel::Resultado<std::shared_ptr<Janela>> AplicacaoWin32::criar_janela(const OpcoesJanela& opcoes) {
    if (janelas_.contains(opcoes.rotulo))
        return orvel::erro("a window labelled `" + opcoes.rotulo + "` already exists");
    auto janela = JanelaWin32::criar(opcoes, contexto().icone);
    if (!janela)
        return orvel::erro(janela.erro());
    auto vista = std::make_shared<VistaWebView2>(*this, *janela, opcoes.pagina);
    std::weak_ptr<VistaWebView2> fraca = vista;
    (*janela)->definir_eventos(JanelaWin32::Eventos{
        .redimensionada =
            [fraca] {
                if (auto v = fraca.lock())
                    v->ajustar_limites();
            },
        .movida =
            [fraca] {
                if (auto v = fraca.lock())
                    v->posicao_mudou();
            },
        .focada =
            [fraca] {
                if (auto v = fraca.lock())
                    v->receber_foco();
            },
        .destruida = [this, rotulo = opcoes.rotulo] { janela_destruida(rotulo); },
    });
    janelas_.emplace(opcoes.rotulo, Registro{*janela, vista});
    // Only the first request starts creation, because pedir_ambiente returns unless the state is
    // nao_pedido. Later windows simply join the waiting list.
    if (estado_ambiente_ == Ambiente::pronto) {
        vista->criar(ambiente_);
    } else {
        aguardando_ambiente_.push_back(vista);
        pedir_ambiente();
    }
    return std::shared_ptr<Janela>(*janela);
}

void AplicacaoWin32::pedir_ambiente() {
    if (estado_ambiente_ != Ambiente::nao_pedido)
        return;
    estado_ambiente_ = Ambiente::pedido;
    // The handler holds only a weak pointer to vida_. A completion that arrives after the
    // application is gone therefore does nothing.
    auto pronto = retorno<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this, vida = std::weak_ptr<int>(vida_)](HRESULT resultado, ICoreWebView2Environment* ambiente) {
            if (!vida.expired())
                ambiente_criado(resultado, ambiente);
            return S_OK;
        });
    // A missing criar_ambiente counts as E_NOTIMPL, so it ends in the same fatal error as a failed
    // call.
    const HRESULT resultado =
        runtime_.criar_ambiente
            ? runtime_.criar_ambiente(pasta_dados_webview(contexto().identificador), pronto.get())
            : E_NOTIMPL;
    if (FAILED(resultado))
        erro_fatal("the WebView2 environment could not be created (HRESULT " + texto_hresult(resultado) +
                   ")");
}

void AplicacaoWin32::ambiente_criado(HRESULT resultado, ICoreWebView2Environment* ambiente) {
    if (FAILED(resultado) || !ambiente)
        erro_fatal("the WebView2 environment could not be created (HRESULT " +
                   texto_hresult(FAILED(resultado) ? resultado : E_POINTER) + ")");
    ambiente_ = Com<ICoreWebView2Environment>::copiar(ambiente);
    estado_ambiente_ = Ambiente::pronto;
    // Views whose windows closed while they waited have expired pointers and are skipped.
    for (auto& fraca : std::exchange(aguardando_ambiente_, {}))
        if (auto vista = fraca.lock())
            vista->criar(ambiente_);
}

void AplicacaoWin32::na_interface(std::function<void()> trabalho) {
    fila_->executar(std::move(trabalho));
}

void AplicacaoWin32::sair(int codigo) {
    // When this runs before executar, saida_pedida_ makes executar return codigo_ at once, without
    // opening any window. While the loop runs, it posts WM_QUIT.
    fila_->executar([this, codigo] {
        codigo_ = codigo;
        saida_pedida_ = true;
        if (rodando_)
            PostQuitMessage(codigo);
    });
}

int AplicacaoWin32::executar() {
    if (saida_pedida_)
        return codigo_;
    rodando_ = true;
    for (const auto& opcoes : contexto().janelas) {
        if (auto janela = criar_janela(opcoes); !janela)
            erro_fatal("failed to create the window `" + opcoes.rotulo + "`: " + janela.erro());
    }
    chamar_ao_iniciar();
    // The loop is skipped when there are no windows or when chamar_ao_iniciar already asked to
    // exit.
    if (!janelas_.empty() && !saida_pedida_) {
        MSG mensagem;
        // GetMessageW returns 0 on WM_QUIT and -1 on error, and either one ends the loop.
        while (GetMessageW(&mensagem, nullptr, 0, 0) > 0) {
            TranslateMessage(&mensagem);
            DispatchMessageW(&mensagem);
        }
    }
    rodando_ = false;
    return codigo_;
}

void AplicacaoWin32::mensagem_da_pagina(JanelaWin32& janela, bool origem_local, std::string_view texto,
                                        Respondedor respondedor) {
    receber(janela, origem_local, texto, std::move(respondedor));
}

void AplicacaoWin32::carga_da_pagina(JanelaWin32& janela, std::string_view url, CargaPagina carga) {
    pagina_carregando(janela, url, carga);
}

void AplicacaoWin32::janela_destruida(const std::string& rotulo) {
    auto achado = janelas_.find(rotulo);
    if (achado == janelas_.end())
        return;
    // The record is moved out before it is erased. The copy captured by the deferred task keeps
    // the window and view alive until the queue runs that task.
    Registro registro = std::move(achado->second);
    janelas_.erase(achado);
    registro.vista->fechar();
    // Released from the loop: the window's own destroy handler is still running.
    fila_->depois([registro] {});
    // The exit code is codigo_, which stays 0 unless sair set another value.
    if (janelas_.empty() && rodando_)
        PostQuitMessage(codigo_); // the last window: the program ends
}

} // namespace casca::win32

namespace casca {

orvel::Resultado<std::unique_ptr<AplicacaoBase>> criar_aplicacao(Partes partes) {
    using namespace win32;
    RuntimeWebView2 runtime = runtime_em_uso();
    // No runtime, no application: the program ends before any window exists.
    std::wstring versao;
    const HRESULT instalado = runtime.versao_instalada ? runtime.versao_instalada(versao) : E_NOTIMPL;
    // A call that succeeds but reports an empty version counts as no runtime and is reported as
    // file-not-found.
    if (FAILED(instalado) || versao.empty())
        return orvel::erro(
            mensagem_sem_runtime(FAILED(instalado) ? instalado : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    // The web views live in a single-threaded apartment on this (the UI) thread.
    if (const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com))
        return orvel::erro("COM could not be set up for the web view on this thread (HRESULT " +
                           texto_hresult(com) + ")");
    auto fila = FilaInterface::criar();
    if (!fila) {
        // Undoes the CoInitializeEx above. Each successful initialisation is then balanced exactly
        // once, either here or in the destructor.
        CoUninitialize();
        return orvel::erro("the UI thread's message window could not be created (os error " +
                           std::to_string(GetLastError()) + ")");
    }
    return std::unique_ptr<AplicacaoBase>(
        std::make_unique<AplicacaoWin32>(std::move(partes), std::move(runtime), std::move(fila)));
}

} // namespace casca
