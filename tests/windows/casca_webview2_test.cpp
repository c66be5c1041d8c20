// The whole Win32 shell under Wine against a stand-in for the WebView2 runtime (webview2_falso.hpp), which
// plays the page's side: the launcher's asset table served through the resource hook, which answers every
// request for the local origin, commands called over the message channel as the page's global object calls
// them, the drag mark, navigation and new windows, the page-load hook (which a navigation that loads
// nothing does not reach), closing the window, a build without a runtime, the runtime's processes failing
// (the page reloaded within bounds, a hung page only once it stays hung, or the program ended), and a
// second start handed over to the first through the single-instance guard.
#include "casca/aplicacao.hpp"
#include "casca/guarda_instancia.hpp"
#include "casca/servir_ativos.hpp"
#include "casca/tabela_ativos.hpp"
#include "casca/win32/origem_local.hpp"
#include "configuracao.hpp"
#include "inicio.hpp"
#include "setup/partida.hpp"
#include "sistema/tarefas.hpp"
#include "windows/apoio_win32.hpp"
#include "windows/webview2_falso.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* identificador_teste = "br.com.orvelrp.teste-webview";
constexpr const wchar_t* pagina_principal = L"http://orvel.localhost/index.html";

bool tem_tela() {
    return std::getenv("DISPLAY") && *std::getenv("DISPLAY");
}

std::string politica_teste() {
    return configuracao::politica_seguranca("cdn.discordapp.com", "http://ipc.localhost",
                                            "https://portal.invalid");
}

// The launcher's asset table and window "main", with commands of the test's own: "eco" (answered at once),
// "tarde" (answered from a worker), "preso" (answered from a worker when the test lets it go) and
// "so_outra" (granted to another window only).
casca::Contexto contexto_de_teste(std::string identificador = identificador_teste) {
    casca::Permissoes permissoes({"eco", "tarde", "preso", "so_outra"});
    EXPECT_TRUE(permissoes.adicionar_capacidade(R"({"identifier":"t","windows":["main"],"permissions":[
        "allow-eco","allow-tarde","allow-preso","core:window:allow-close","core:window:allow-minimize",
        "core:window:allow-start-dragging"]})"));
    EXPECT_TRUE(permissoes.adicionar_capacidade(
        R"({"identifier":"o","windows":["outra"],"permissions":["allow-so-outra"]})"));
    return casca::Contexto{.nome_produto = "teste",
                           .versao = "0.0.1",
                           .identificador = std::move(identificador),
                           .janelas = {casca::OpcoesJanela{.rotulo = "main",
                                                           .pagina = "index.html",
                                                           .titulo = "Orvel RP",
                                                           .largura = 1280,
                                                           .altura = 760,
                                                           .centralizada = true,
                                                           .redimensionavel = false,
                                                           .maximizavel = false,
                                                           .decoracoes = false,
                                                           .visivel = false}},
                           .politica = politica_teste(),
                           .permissoes = std::move(permissoes),
                           .tabela = casca::tabela_embutida()};
}

// Runs `f` on the UI thread and gives its result; the wait is only a safety net against a hang.
template <class F> auto na_ui(casca::Aplicacao& aplicacao, F f) -> decltype(f()) {
    using R = decltype(f());
    auto promessa = std::make_shared<std::promise<R>>();
    auto futuro = promessa->get_future();
    aplicacao.na_interface([promessa, &f] {
        if constexpr (std::is_void_v<R>) {
            f();
            promessa->set_value();
        } else {
            promessa->set_value(f());
        }
    });
    if (futuro.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "the UI thread did not answer";
        std::fflush(nullptr);
        ExitProcess(98);
    }
    return futuro.get();
}

// Waits until `condicao` (run on the UI thread) holds; the limit is only a safety net.
template <class F> bool esperar(casca::Aplicacao& aplicacao, F condicao) {
    for (int i = 0; i < 3000; ++i) {
        if (na_ui(aplicacao, condicao))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

falso::Controlador* controlador(const falso::Runtime& runtime) {
    return runtime.ambiente && runtime.ambiente->controladores.size() == 1
               ? runtime.ambiente->controladores.front().get()
               : nullptr;
}

bool postada(const falso::Vista& vista, const std::string& resposta) {
    return std::find(vista.postadas.begin(), vista.postadas.end(), resposta) != vista.postadas.end();
}

void apertar_botao(DWORD evento) {
    INPUT entrada{};
    entrada.type = INPUT_MOUSE;
    entrada.mi.dwFlags = evento;
    SendInput(1, &entrada, sizeof entrada);
}

// Runs the event loop with a safety net: a loop still running after two minutes is ended with 99. Gives the
// loop's exit code.
int executar_com_rede(casca::Aplicacao& aplicacao) {
    std::atomic<bool> terminou{false};
    std::thread rede([&] {
        for (int i = 0; i < 1200 && !terminou; ++i)
            std::this_thread::sleep_for(100ms);
        if (!terminou)
            aplicacao.sair(99);
    });
    const int codigo = aplicacao.executar();
    terminou = true;
    rede.join();
    return codigo;
}

// Runs the event loop while `roteiro` runs on a thread of its own, then ends the loop; the safety net ends it
// if the script hangs. Gives the loop's exit code.
int executar_com_roteiro(casca::Aplicacao& aplicacao, const std::function<void()>& roteiro) {
    std::thread fio([&] {
        roteiro();
        aplicacao.sair(0);
    });
    const int codigo = executar_com_rede(aplicacao);
    fio.join();
    return codigo;
}

// The page of window "main" has loaded `documentos` documents.
bool pagina_aberta(casca::Aplicacao& aplicacao, const falso::Runtime& runtime, std::size_t documentos = 1) {
    return esperar(aplicacao, [&] {
        auto* c = controlador(runtime);
        return c && c->vista->documentos.size() == documentos;
    });
}

// The launcher's asset table without "/index.html", where a path that names no asset finds nothing.
casca::TabelaAtivos tabela_sem_indice() {
    static const std::vector<casca::EntradaAtivo> entradas = [] {
        std::vector<casca::EntradaAtivo> todas;
        for (const auto& entrada : casca::tabela_embutida().entradas())
            if (entrada.chave != "/index.html")
                todas.push_back(entrada);
        return todas;
    }();
    return casca::TabelaAtivos(entradas, {}, {});
}

// The commands of contexto_de_teste.
struct Comandos {
    std::shared_future<void> soltar_preso;
    std::shared_ptr<std::promise<void>> preso_respondido = std::make_shared<std::promise<void>>();

    bool operator()(casca::Chamada& chamada) const {
        if (chamada.comando == "eco") {
            if (auto texto = chamada.argumento_texto("texto"))
                chamada.respondedor.resolver(*texto);
            return true;
        }
        if (chamada.comando == "tarde" || chamada.comando == "preso") {
            auto respondedor = std::make_shared<casca::Respondedor>(std::move(chamada.respondedor));
            const bool preso = chamada.comando == "preso";
            sistema::Tarefas::global().iniciar(
                [respondedor, preso, soltar = soltar_preso, respondido = preso_respondido] {
                    if (preso)
                        soltar.wait();
                    respondedor->resolver(preso ? "tarde demais" : "de um trabalhador");
                    if (preso)
                        respondido->set_value();
                });
            return true;
        }
        if (chamada.comando == "so_outra") {
            chamada.respondedor.resolver(true);
            return true;
        }
        return false;
    }
};

} // namespace

TEST(OrigemLocalWin32, EnderecosDaOrigemLocalESeusCaminhos) {
    struct Caso {
        const char* url;
        bool local;
        std::optional<std::string> caminho;
    };
    const Caso casos[] = {
        {"http://orvel.localhost", true, "/"},
        {"http://orvel.localhost/", true, "/"},
        {"HTTP://Orvel.LocalHost/js/main.mjs", true, "/js/main.mjs"},
        {"http://orvel.localhost/instalador?x=1#y", true, "/instalador"},
        {"http://orvel.localhost/img/a%20b.png", true, "/img/a b.png"},
        {"http://orvel.localhost/%zz", true, std::nullopt},
        {"http://orvel.localhost/a%00b", true, std::nullopt},
        {"http://orvel.localhost/a%2", true, std::nullopt},
        {"http://orvel.localhost.example.com/", false, std::nullopt},
        {"http://orvel.localhost@example.com/", false, std::nullopt},
        {"http://orvel.localhost:8080/", false, std::nullopt},
        {"https://orvel.localhost/", false, std::nullopt},
        {"http://ipc.localhost/", false, std::nullopt},
        {"about:blank", false, std::nullopt},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(casca::win32::endereco_local(caso.url), caso.local) << caso.url;
        EXPECT_EQ(casca::win32::caminho_local(caso.url), caso.caminho) << caso.url;
    }
}

TEST(CascaWebView2, SemRuntimeAAplicacaoNaoSeConstroiENadaComeca) {
    auto runtime = std::make_shared<falso::Runtime>();
    runtime->versao = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    casca::win32::usar_runtime(falso::runtime_falso(runtime));

    class Marcador : public casca::Componente {
    public:
        explicit Marcador(bool& iniciado) : iniciado_(iniciado) {}
        std::string_view nome() const override { return "marcador"; }
        orvel::Vazio iniciar(casca::Aplicacao&) override {
            iniciado_ = true;
            return {};
        }

    private:
        bool& iniciado_;
    };
    bool componente_iniciado = false;
    casca::Construtor construtor;
    construtor.componente(std::make_unique<Marcador>(componente_iniciado));
    auto aplicacao = std::move(construtor).construir(contexto_de_teste());
    ASSERT_FALSE(aplicacao);
    EXPECT_EQ(aplicacao.erro(),
              "the Microsoft Edge WebView2 runtime is missing (HRESULT 0x80070002): install the "
              "WebView2 runtime and start the program again");
    EXPECT_FALSE(componente_iniciado);
    EXPECT_EQ(runtime->ambientes_pedidos, 0);
    int janelas = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND, LPARAM contagem) {
            ++*reinterpret_cast<int*>(contagem);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&janelas));
    EXPECT_EQ(janelas, 0) << "no window is left behind";
}

TEST(CascaWebView2, APaginaDoLauncherPelaVistaDoRuntime) {
    if (!tem_tela())
        GTEST_SKIP() << "Wine creates windows only with a display";
#ifndef ORVEL_TEM_BROTLI
    GTEST_SKIP() << "this build carries no Brotli decoder: its asset table serves nothing";
#endif
    auto runtime = std::make_shared<falso::Runtime>();
    casca::win32::usar_runtime(falso::runtime_falso(runtime));
    std::promise<void> soltar_preso;
    Comandos comandos{soltar_preso.get_future().share()};
    std::vector<std::pair<std::string, casca::CargaPagina>> cargas; // UI thread

    casca::Construtor construtor;
    construtor.comandos(comandos)
        .ao_carregar_pagina([&cargas](casca::Janela& janela, std::string_view url, casca::CargaPagina carga) {
            EXPECT_EQ(janela.rotulo(), "main");
            cargas.emplace_back(url, carga);
        })
        .ao_iniciar([](casca::Aplicacao& aplicacao) { inicio::ajustar_janela_principal(aplicacao); });
    auto construida = std::move(construtor).construir(contexto_de_teste());
    ASSERT_TRUE(construida) << construida.erro();
    casca::Aplicacao& aplicacao = **construida;
    const casca::TabelaAtivos tabela = casca::tabela_embutida();
    HWND hwnd = nullptr;

    std::thread roteiro([&] {
        // The page is open once the web view has been set up and its first document has loaded.
        ASSERT_TRUE(esperar(aplicacao, [&] {
            auto* c = controlador(*runtime);
            return c && c->vista->documentos.size() == 1 && cargas.size() == 2;
        }));
        na_ui(aplicacao, [&] {
            auto* c = controlador(*runtime);
            falso::Vista& vista = *c->vista;
            hwnd = c->pai;
            EXPECT_EQ(aplicacao.janela("main").get() != nullptr, true);

            // The global object is registered for new documents, and done, before the page is opened.
            EXPECT_EQ(vista.ordem, (std::vector<std::string>{"script", "script registrado",
                                                             "navegar http://orvel.localhost/index.html"}));
            ASSERT_EQ(vista.scripts.size(), 1u);
            EXPECT_NE(vista.scripts[0].find("window.chrome.webview"), std::string::npos);
            EXPECT_NE(vista.scripts[0].find("__CASCA__"), std::string::npos);
            EXPECT_NE(vista.scripts[0].find(R"(rotulo: "main")"), std::string::npos);
            EXPECT_EQ(vista.documentos[0].endereco, "http://orvel.localhost/index.html");
            EXPECT_EQ(vista.documentos[0].scripts_registrados, 1u);
            EXPECT_EQ(vista.filtros, std::vector<std::wstring>{L"http://orvel.localhost/*"});

            // Settings: zoom hotkeys off, developer tools at the release default (off), the rest untouched.
            EXPECT_FALSE(vista.ajustes->zoom);
            EXPECT_FALSE(vista.ajustes->ferramentas);
            EXPECT_TRUE(vista.ajustes->mensagens && vista.ajustes->scripts && vista.ajustes->menus);

            // The data folder: the user's local application data under the application identifier.
            const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
            ASSERT_TRUE(local);
            EXPECT_EQ(runtime->pasta_dados, std::wstring(local) + L"\\br.com.orvelrp.teste-webview");
            EXPECT_EQ(runtime->ambientes_pedidos, 1);

            // The controller fills the client area of a borderless, not resizable window in the taskbar.
            RECT cliente{};
            GetClientRect(hwnd, &cliente);
            EXPECT_TRUE(EqualRect(&cliente, &c->limites));
            EXPECT_TRUE(c->visivel);
            const LONG_PTR estilo = GetWindowLongPtrW(hwnd, GWL_STYLE);
            EXPECT_FALSE(estilo & (WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX));
            EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
            EXPECT_TRUE(IsWindowVisible(hwnd)) << "shown by the start-up hook";

            EXPECT_EQ(cargas, (std::vector<std::pair<std::string, casca::CargaPagina>>{
                                  {"http://orvel.localhost/index.html", casca::CargaPagina::iniciada},
                                  {"http://orvel.localhost/index.html", casca::CargaPagina::concluida}}));
        });

        // Resources: bytes from the table, the content type, and the policy on HTML answers only.
        struct Recurso {
            const wchar_t* uri;
            const char* chave; // the entry served
            const char* tipo;
            bool html;
        };
        const Recurso recursos[] = {
            {L"http://orvel.localhost/index.html", "/index.html", "text/html; charset=utf-8", true},
            {L"http://orvel.localhost/", "/index.html", "text/html; charset=utf-8", true},
            {L"http://orvel.localhost/js/main.mjs?v=1", "/js/main.mjs", "text/javascript; charset=utf-8",
             false},
            {L"http://orvel.localhost/fontes/alegreya-sans-latin-400-normal.woff2",
             "/fontes/alegreya-sans-latin-400-normal.woff2", "font/woff2", false},
            {L"http://orvel.localhost/instalador", "/instalador.html", "text/html; charset=utf-8", true},
            {L"http://orvel.localhost/img/nao-existe.png", "/index.html", "text/html; charset=utf-8", true},
        };
        for (const auto& recurso : recursos) {
            const falso::Servido servido =
                na_ui(aplicacao, [&] { return controlador(*runtime)->vista->pedir(recurso.uri); });
            const std::string onde = falso::utf8(recurso.uri);
            ASSERT_TRUE(servido.interceptado) << onde;
            EXPECT_EQ(servido.estado, 200) << onde;
            EXPECT_EQ(servido.cabecalhos.at("Content-Type"), recurso.tipo) << onde;
            EXPECT_EQ(servido.bytes, tabela.obter(recurso.chave).value_or("?")) << onde;
            EXPECT_FALSE(servido.bytes.empty()) << onde;
            if (recurso.html) {
                const std::string& politica = servido.cabecalhos.at("Content-Security-Policy");
                EXPECT_EQ(politica,
                          casca::politica_com_hashes(politica_teste(), tabela.fontes_hash(recurso.chave)));
                EXPECT_NE(politica.find("script-src 'self' 'sha256-"), std::string::npos) << politica;
            } else {
                EXPECT_FALSE(servido.cabecalhos.contains("Content-Security-Policy")) << onde;
            }
        }
        const auto malformado = na_ui(
            aplicacao, [&] { return controlador(*runtime)->vista->pedir(L"http://orvel.localhost/%zz"); });
        EXPECT_EQ(malformado.estado, 400);
        EXPECT_TRUE(malformado.bytes.empty());
        EXPECT_FALSE(na_ui(aplicacao, [&] {
            return controlador(*runtime)->vista->pedir(L"https://example.com/x.js").interceptado;
        })) << "only the local origin is answered";

        // Commands as the global object posts them, each answered to its own number.
        struct Chamada {
            const char* texto;
            const wchar_t* origem; // the posting document's address; nullptr: the page's own
            const char* resposta;
        };
        const Chamada chamadas[] = {
            {R"(1 {"comando":"eco","argumentos":{"texto":"olá"}})", nullptr,
             R"(1 {"ok":true,"valor":"olá"})"},
            {R"(2 {"comando":"tarde"})", nullptr, R"(2 {"ok":true,"valor":"de um trabalhador"})"},
            {R"(3 {"comando":"so_outra"})", nullptr,
             R"(3 {"ok":false,"valor":"Command so_outra not allowed by ACL"})"},
            {R"(4 {"comando":"eco","argumentos":{"texto":"x"}})", L"https://example.com/",
             R"(4 {"ok":false,"valor":"Command eco not allowed by ACL"})"},
            {R"(5 {"comando":"plugin:window|toggle_maximize"})", nullptr,
             R"(5 {"ok":false,"valor":"Command plugin:window|toggle_maximize not allowed by ACL"})"},
            {R"(6 {"comando":"eco"})", nullptr,
             R"(6 {"ok":false,"valor":"invalid args `texto` for command `eco`: command eco missing required key texto"})"},
        };
        RECT antes{};
        na_ui(aplicacao, [&] { GetWindowRect(hwnd, &antes); });
        for (const auto& chamada : chamadas)
            na_ui(aplicacao, [&] {
                controlador(*runtime)->vista->postar(chamada.texto, chamada.origem ? chamada.origem : L"");
            });
        na_ui(aplicacao, [&] { controlador(*runtime)->vista->postar(R"({"comando":"eco"})"); }); // no number
        for (const auto& chamada : chamadas)
            EXPECT_TRUE(esperar(aplicacao, [&] {
                return postada(*controlador(*runtime)->vista, chamada.resposta);
            })) << chamada.resposta;
        na_ui(aplicacao, [&] {
            EXPECT_EQ(controlador(*runtime)->vista->postadas.size(), std::size(chamadas));
            // The refused double click on the drag mark left the window as it was.
            RECT depois{};
            GetWindowRect(hwnd, &depois);
            EXPECT_TRUE(EqualRect(&antes, &depois));
            EXPECT_FALSE(IsZoomed(hwnd));
        });

        // A press on the drag mark: the page asks to start dragging while the button is held, and the
        // window follows the pointer until it is released.
        POINT centro{};
        na_ui(aplicacao, [&] {
            RECT r{};
            GetWindowRect(hwnd, &r);
            centro = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            SetForegroundWindow(hwnd);
        });
        SetCursorPos(centro.x, centro.y);
        apertar_botao(MOUSEEVENTF_LEFTDOWN);
        std::this_thread::sleep_for(200ms); // for the press to reach the pointer state
        na_ui(aplicacao, [&] {
            controlador(*runtime)->vista->postar(R"(7 {"comando":"plugin:window|start_dragging"})");
        });
        EXPECT_TRUE(esperar(aplicacao, [&] {
            return postada(*controlador(*runtime)->vista, R"(7 {"ok":true,"valor":null})");
        }));
        for (int passo = 1; passo <= 5; ++passo) {
            SetCursorPos(centro.x + 10 * passo, centro.y + 8 * passo);
            std::this_thread::sleep_for(50ms);
        }
        apertar_botao(MOUSEEVENTF_LEFTUP);
        EXPECT_TRUE(esperar(aplicacao, [&] {
            RECT r{};
            GetWindowRect(hwnd, &r);
            return r.left == antes.left + 50 && r.top == antes.top + 40;
        })) << "the window moved with the pointer";

        // Navigation never leaves the local origin, and a new window opens nothing.
        for (const wchar_t* fora : {L"https://example.com/", L"file:///C:/windows/win.ini", L"about:blank"}) {
            EXPECT_FALSE(na_ui(aplicacao, [&] { return controlador(*runtime)->vista->navegar(fora); }))
                << falso::utf8(fora);
            EXPECT_EQ(na_ui(aplicacao, [&] { return controlador(*runtime)->vista->pedir_janela(fora); }),
                      std::make_pair(true, false))
                << falso::utf8(fora);
        }
        na_ui(aplicacao, [&] {
            auto& vista = *controlador(*runtime)->vista;
            EXPECT_EQ(vista.canceladas.size(), 3u);
            EXPECT_EQ(vista.fonte, pagina_principal);
            EXPECT_EQ(cargas.size(), 2u) << "a refused navigation is no page load";
        });

        // An answer for a document that has gone (the page reloaded meanwhile) reaches no one; the new
        // document's calls are answered.
        na_ui(aplicacao, [&] { controlador(*runtime)->vista->postar(R"(8 {"comando":"preso"})"); });
        EXPECT_TRUE(
            na_ui(aplicacao, [&] { return controlador(*runtime)->vista->navegar(pagina_principal); }));
        soltar_preso.set_value();
        comandos.preso_respondido->get_future().wait();
        na_ui(aplicacao, [] {}); // the answer's delivery, queued before this, has run
        na_ui(aplicacao, [&] {
            controlador(*runtime)->vista->postar(R"(1 {"comando":"eco","argumentos":{"texto":"b"}})");
        });
        EXPECT_TRUE(esperar(aplicacao, [&] {
            return postada(*controlador(*runtime)->vista, R"(1 {"ok":true,"valor":"b"})");
        }));
        na_ui(aplicacao, [&] {
            const auto& postadas = controlador(*runtime)->vista->postadas;
            EXPECT_TRUE(std::none_of(postadas.begin(), postadas.end(),
                                     [](const std::string& p) { return p.starts_with("8 "); }));
            EXPECT_EQ(cargas.size(), 4u);
        });

        // The controller follows the window's size.
        na_ui(aplicacao, [&] {
            ASSERT_TRUE(aplicacao.janela("main")->definir_tamanho(900, 500));
            RECT cliente{};
            GetClientRect(hwnd, &cliente);
            EXPECT_TRUE(EqualRect(&cliente, &controlador(*runtime)->limites));
            EXPECT_GT(cliente.right, 0);
        });

        // The page closes its window: the call is answered, the window goes and the loop ends.
        na_ui(aplicacao,
              [&] { controlador(*runtime)->vista->postar(R"(9 {"comando":"plugin:window|close"})"); });
    });

    // The safety net ends the loop if the script above never closes the window.
    const int codigo = executar_com_rede(aplicacao);
    roteiro.join();
    EXPECT_EQ(codigo, 0);
    ASSERT_TRUE(controlador(*runtime));
    EXPECT_TRUE(postada(*controlador(*runtime)->vista, R"(9 {"ok":true,"valor":null})"));
    EXPECT_TRUE(controlador(*runtime)->fechado);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(aplicacao.janela("main"), nullptr);
}

// Run only as a child of the test below (ORVEL_CASCA_PAPEL names the role; disabled in a normal run): the
// launcher's start-up with the stand-in runtime, the single-instance guard and the hand-over that brings the
// window forward.
TEST(CascaWebView2Papel, DISABLED_Papel) {
    const char* papel = std::getenv("ORVEL_CASCA_PAPEL");
    if (!papel)
        GTEST_SKIP() << "a role of the hand-over test, started by it";
    const fs::path saida = std::getenv("ORVEL_CASCA_SAIDA");
    casca::win32::usar_runtime(falso::runtime_falso(std::make_shared<falso::Runtime>()));

    casca::Construtor construtor;
    construtor.componente(casca::guarda_instancia([saida](casca::Aplicacao& aplicacao,
                                                          const std::vector<std::string>& argumentos,
                                                          const std::string& diretorio) {
        inicio::trazer_janela_principal(aplicacao, argumentos, diretorio);
        auto janela = aplicacao.janela("main");
        std::ofstream(saida / "trazida")
            << (janela && janela->visivel().valor_ou(false) ? "visivel" : "oculta");
        if (janela)
            (void)janela->fechar();
    }));
    construtor.ao_iniciar([saida](casca::Aplicacao&) { std::ofstream(saida / "pronto") << "1"; });
    auto aplicacao =
        std::move(construtor).construir(contexto_de_teste("br.com.orvelrp.teste-webview-guarda"));
    ASSERT_TRUE(aplicacao) << aplicacao.erro(); // a second start never comes back from construir
    ASSERT_EQ(std::string(papel), "primeiro") << "the second start came back";
    const int codigo = (*aplicacao)->executar();
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(codigo));
}

TEST(CascaWebView2, SegundoInicioTrazAJanelaDoPrimeiroESaiComZero) {
    if (!tem_tela())
        GTEST_SKIP() << "Wine creates windows only with a display";
    apoio::PastaTemporaria pasta("orvel-casca-guarda");
    wchar_t programa[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, programa, MAX_PATH * 4);
    auto iniciar = [&](const wchar_t* papel) {
        SetEnvironmentVariableW(L"ORVEL_CASCA_PAPEL", papel);
        SetEnvironmentVariableW(L"ORVEL_CASCA_SAIDA", (*pasta).c_str());
        SetEnvironmentVariableW(L"GTEST_ALSO_RUN_DISABLED_TESTS", L"1"); // the role's case
        std::wstring linha = L"\"" + std::wstring(programa) + L"\" --gtest_filter=CascaWebView2Papel.*";
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION info{};
        const BOOL criado = CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                           nullptr, &inicio, &info);
        SetEnvironmentVariableW(L"ORVEL_CASCA_PAPEL", nullptr);
        SetEnvironmentVariableW(L"ORVEL_CASCA_SAIDA", nullptr);
        SetEnvironmentVariableW(L"GTEST_ALSO_RUN_DISABLED_TESTS", nullptr);
        if (criado)
            CloseHandle(info.hThread);
        return criado ? info.hProcess : nullptr;
    };
    auto codigo_de = [](HANDLE processo) -> std::optional<DWORD> {
        if (WaitForSingleObject(processo, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(processo, 1);
            CloseHandle(processo);
            return std::nullopt;
        }
        DWORD codigo = 0;
        GetExitCodeProcess(processo, &codigo);
        CloseHandle(processo);
        return codigo;
    };

    HANDLE primeiro = iniciar(L"primeiro");
    ASSERT_TRUE(primeiro);
    if (!apoio::aguardar_arquivo(*pasta / "pronto")) {
        TerminateProcess(primeiro, 1);
        CloseHandle(primeiro);
        FAIL() << "the first instance did not start";
    }
    HANDLE segundo = iniciar(L"segundo");
    ASSERT_TRUE(segundo);
    EXPECT_EQ(codigo_de(segundo), 0u);
    EXPECT_EQ(codigo_de(primeiro), 0u) << "closing its only window ended the first";
    std::ifstream trazida(*pasta / "trazida");
    std::string estado;
    trazida >> estado;
    EXPECT_EQ(estado, "visivel") << "the hidden window was shown at the hand-over";
}

TEST(CascaWebView2, CadaPedidoDaOrigemLocalTemARespostaDoGancho) {
    if (!tem_tela())
        GTEST_SKIP() << "Wine creates windows only with a display";
#ifndef ORVEL_TEM_BROTLI
    GTEST_SKIP() << "this build carries no Brotli decoder: its asset table serves nothing";
#endif
    // A program listening on the loopback port where the local origin's host leads: a request that the
    // hook leaves unanswered, and the web view sends to the network, lands here.
    ASSERT_TRUE(falso::winsock_pronto());
    falso::Soquete escuta(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_TRUE(escuta);
    sockaddr_in local = falso::endereco_loopback(0);
    ASSERT_EQ(bind(escuta.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(escuta.get(), 16), 0);
    int tamanho = sizeof local;
    ASSERT_EQ(getsockname(escuta.get(), reinterpret_cast<sockaddr*>(&local), &tamanho), 0);
    const std::uint16_t porta = ntohs(local.sin_port);
    // Whether a connection waits to be accepted (within `espera_ms`); it is accepted and dropped.
    auto conexao_recebida = [&](long espera_ms) {
        fd_set leitura;
        FD_ZERO(&leitura);
        FD_SET(escuta.get(), &leitura);
        timeval espera{espera_ms / 1000, (espera_ms % 1000) * 1000};
        if (select(0, &leitura, nullptr, nullptr, &espera) <= 0)
            return false;
        falso::Soquete aceita(accept(escuta.get(), nullptr, nullptr));
        return true;
    };

    // A runtime with the filter by request source, and an older one without it.
    for (const bool por_fonte : {true, false}) {
        SCOPED_TRACE(por_fonte ? "runtime with ICoreWebView2_22" : "runtime without ICoreWebView2_22");
        auto runtime = std::make_shared<falso::Runtime>();
        runtime->vista.filtro_por_fonte = por_fonte;
        runtime->vista.porta_rede = porta;
        casca::win32::usar_runtime(falso::runtime_falso(runtime));
        casca::Contexto contexto = contexto_de_teste();
        contexto.tabela = tabela_sem_indice();
        auto construida = casca::Construtor().construir(std::move(contexto));
        ASSERT_TRUE(construida) << construida.erro();
        casca::Aplicacao& aplicacao = **construida;

        executar_com_roteiro(aplicacao, [&] {
            ASSERT_TRUE(pagina_aberta(aplicacao, *runtime));
            na_ui(aplicacao, [&] {
                const falso::Vista& vista = *controlador(*runtime)->vista;
                EXPECT_EQ(vista.filtros, std::vector<std::wstring>{L"http://orvel.localhost/*"});
                EXPECT_EQ(vista.fontes_dos_filtros,
                          std::vector<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>{
                              por_fonte ? COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL
                                        : COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT})
                    << "every source where the runtime filters by source, else the documents";
            });

            struct Caso {
                const wchar_t* uri;
                falso::OrigemPedido origem;
                int respostas_recusadas; // the environment cannot make the answer with its body
                int estado;
                bool so_por_fonte; // a worker's request, which only the filter by source takes
            };
            const Caso casos[] = {
                {L"http://orvel.localhost/js/main.mjs", {}, 0, 200, false},
                {L"http://orvel.localhost/js/main.mjs",
                 {.fonte = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER},
                 0,
                 200,
                 true},
                {L"http://orvel.localhost/js/main.mjs",
                 {.fonte = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER},
                 0,
                 200,
                 true},
                {L"http://orvel.localhost/img/nao-existe.png", {}, 0, 404, false},
                {L"http://orvel.localhost/", {}, 0, 404, false},
                {L"http://orvel.localhost/%zz", {}, 0, 400, false},
                {L"http://orvel.localhost/a%00b", {}, 0, 400, false},
                {L"http://orvel.localhost/js/main.mjs", {.ilegivel = true}, 0, 500, false},
                {L"http://orvel.localhost/js/main.mjs", {}, 1, 500, false},
            };
            for (const auto& caso : casos) {
                if (caso.so_por_fonte && !por_fonte)
                    continue;
                const std::string onde = falso::utf8(caso.uri) + " (source " +
                                         std::to_string(caso.origem.fonte) +
                                         (caso.origem.ilegivel ? ", unreadable" : "") +
                                         (caso.respostas_recusadas ? ", answer refused" : "") + ")";
                const falso::Servido servido = na_ui(aplicacao, [&] {
                    runtime->ambiente->respostas_recusadas = caso.respostas_recusadas;
                    return controlador(*runtime)->vista->pedir(caso.uri, caso.origem);
                });
                EXPECT_TRUE(servido.interceptado) << onde;
                EXPECT_FALSE(servido.rede) << onde;
                EXPECT_EQ(servido.estado, caso.estado) << onde;
                if (caso.estado == 200)
                    EXPECT_EQ(servido.bytes, casca::tabela_embutida().obter("/js/main.mjs").value_or("?"))
                        << onde;
                else
                    EXPECT_TRUE(servido.bytes.empty()) << onde;
            }
            EXPECT_FALSE(conexao_recebida(0)) << "a request of the local origin reached the loopback port";

            if (!por_fonte) {
                // What the older runtime's filter does not take goes to the network, and the port sees it.
                const falso::Servido trabalhador = na_ui(aplicacao, [&] {
                    return controlador(*runtime)->vista->pedir(
                        L"http://orvel.localhost/js/main.mjs",
                        {.fonte = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER});
                });
                EXPECT_TRUE(trabalhador.rede);
                EXPECT_TRUE(conexao_recebida(5000)) << "the port sees what reaches the network";
            }
        });
    }
}

TEST(CascaWebView2, UmaNavegacaoQueNaoCarregaNaoEhCargaDePagina) {
    if (!tem_tela())
        GTEST_SKIP() << "Wine creates windows only with a display";
    auto runtime = std::make_shared<falso::Runtime>();
    casca::win32::usar_runtime(falso::runtime_falso(runtime));
    using Carga = std::pair<std::string, casca::CargaPagina>;
    std::vector<Carga> cargas; // UI thread
    casca::Construtor construtor;
    construtor.ao_carregar_pagina([&cargas](casca::Janela&, std::string_view url, casca::CargaPagina carga) {
        cargas.emplace_back(url, carga);
    });
    auto construida = std::move(construtor).construir(contexto_de_teste());
    ASSERT_TRUE(construida) << construida.erro();
    casca::Aplicacao& aplicacao = **construida;
    constexpr const char* indice = "http://orvel.localhost/index.html";
    constexpr const char* instalador = "http://orvel.localhost/instalador.html";
    using enum casca::CargaPagina;

    executar_com_roteiro(aplicacao, [&] {
        ASSERT_TRUE(pagina_aberta(aplicacao, *runtime));
        // A load that fails: it started, and never finished.
        na_ui(aplicacao, [&] {
            controlador(*runtime)->vista->navegar_sem_sucesso(falso::largo(instalador));
            EXPECT_EQ(cargas,
                      (std::vector<Carga>{{indice, iniciada}, {indice, concluida}, {instalador, iniciada}}));
        });
        // A navigation replaced by a newer one: only the newer finished loading.
        na_ui(aplicacao, [&] {
            cargas.clear();
            controlador(*runtime)->vista->navegar_substituida(falso::largo(instalador), falso::largo(indice));
            EXPECT_EQ(cargas,
                      (std::vector<Carga>{{instalador, iniciada}, {indice, iniciada}, {indice, concluida}}));
        });
    });
}

namespace {

// A role of this program, run as a child (the test case `filtro`, with `variavel` = `papel` in its
// environment and disabled cases let run): its exit code, with its standard error in `erros`; nothing when
// it did not run or did not end within a minute.
std::optional<DWORD> executar_papel(const wchar_t* filtro, const wchar_t* variavel, const wchar_t* papel,
                                    const fs::path& erros) {
    wchar_t programa[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, programa, MAX_PATH * 4);
    SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
    orvel::AlcaHandle saida(CreateFileW(erros.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &herdavel,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    orvel::AlcaHandle nada(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &herdavel, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!saida || !nada)
        return std::nullopt;
    apoio::VariavelTemporaria definida(variavel, papel);
    apoio::VariavelTemporaria desativados(L"GTEST_ALSO_RUN_DISABLED_TESTS", L"1"); // the role's case
    std::wstring linha = L"\"" + std::wstring(programa) + L"\" --gtest_filter=" + filtro;
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = nada.get();
    inicio.hStdOutput = nada.get();
    inicio.hStdError = saida.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio, &info))
        return std::nullopt;
    orvel::AlcaHandle processo(info.hProcess), fio(info.hThread);
    if (WaitForSingleObject(processo.get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(processo.get(), 1);
        return std::nullopt;
    }
    DWORD codigo = 0;
    GetExitCodeProcess(processo.get(), &codigo);
    return codigo;
}

std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entrada), {});
}

// An application with window "main" shown, the page's calls and its finished loads recorded.
struct Cena {
    std::shared_ptr<falso::Runtime> runtime = std::make_shared<falso::Runtime>();
    std::vector<std::pair<std::string, casca::CargaPagina>> cargas; // UI thread
    std::unique_ptr<casca::Aplicacao> aplicacao;

    explicit Cena(falso::OpcoesVista vista = {}) {
        runtime->vista = std::move(vista);
        casca::win32::usar_runtime(falso::runtime_falso(runtime));
        casca::Construtor construtor;
        construtor.comandos(Comandos{})
            .ao_carregar_pagina([this](casca::Janela&, std::string_view url, casca::CargaPagina carga) {
                cargas.emplace_back(url, carga);
            })
            .ao_iniciar([](casca::Aplicacao& aplicacao) { (void)aplicacao.janela("main")->mostrar(); });
        auto construida = std::move(construtor).construir(contexto_de_teste());
        EXPECT_TRUE(construida) << construida.erro();
        if (construida)
            aplicacao = std::move(*construida);
    }
    falso::Vista& vista() const { return *controlador(*runtime)->vista; }
    // Moves the shell's clock on by `tempo` (UI thread).
    void passar(std::chrono::steady_clock::duration tempo) const { runtime->agora += tempo; }
};

} // namespace

TEST(CascaWebView2, QuandoOProcessoDaPaginaCaiAPaginaRecarrega) {
    if (!tem_tela())
        GTEST_SKIP() << "Wine creates windows only with a display";
    Cena cena;
    ASSERT_TRUE(cena.aplicacao);
    casca::Aplicacao& aplicacao = *cena.aplicacao;

    executar_com_roteiro(aplicacao, [&] {
        ASSERT_TRUE(pagina_aberta(aplicacao, *cena.runtime));
        // The page's process exits now and then, more often than a short while would allow, each time long
        // after the page loaded again; the runtime gives a reason or none. The helpers' processes are the
        // runtime's own business, even one that could not be started.
        struct Caso {
            falso::FalhaProcesso falha;
            bool recarrega;
        };
        const Caso casos[] = {
            {{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED}, true},
            {{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
              COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED},
             true},
            {{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
              COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED},
             true},
            {{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
              COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY},
             true},
            {{COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED}, false},
            {{COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
              COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED},
             false},
            {{COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED,
              COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED},
             false},
        };
        std::size_t documentos = 1;
        int recargas = 0;
        for (const auto& caso : casos) {
            SCOPED_TRACE("process failure kind " + std::to_string(caso.falha.tipo) + ", reason " +
                         (caso.falha.motivo ? std::to_string(*caso.falha.motivo) : "none"));
            na_ui(aplicacao, [&] {
                cena.passar(10min);
                cena.vista().falhar_processo(caso.falha);
                recargas += caso.recarrega;
                EXPECT_EQ(cena.vista().recargas, recargas);
            });
            if (!caso.recarrega)
                continue;
            ++documentos;
            // The page loads afresh, and its calls are answered again.
            ASSERT_TRUE(pagina_aberta(aplicacao, *cena.runtime, documentos));
            na_ui(aplicacao, [&] {
                EXPECT_EQ(cena.cargas.back(), std::make_pair(std::string("http://orvel.localhost/index.html"),
                                                             casca::CargaPagina::concluida));
                cena.vista().postar(R"(1 {"comando":"eco","argumentos":{"texto":"de novo"}})");
            });
            EXPECT_TRUE(esperar(aplicacao,
                                [&] { return postada(cena.vista(), R"(1 {"ok":true,"valor":"de novo"})"); }));
        }
        na_ui(aplicacao, [&] {
            EXPECT_EQ(cena.vista().documentos.size(), documentos);
            EXPECT_TRUE(IsWindowVisible(controlador(*cena.runtime)->pai)) << "the window stays";
        });
    });
}

TEST(CascaWebView2, UmaPaginaSemRespostaSoRecarregaQuandoOsRelatosPersistem) {
    if (!tem_tela())
        GTEST_SKIP() << "Wine creates windows only with a display";
    // The page hangs: a reload is taken and brings nothing back.
    Cena cena(falso::OpcoesVista{.recarga_carrega = false});
    ASSERT_TRUE(cena.aplicacao);
    casca::Aplicacao& aplicacao = *cena.aplicacao;

    executar_com_roteiro(aplicacao, [&] {
        ASSERT_TRUE(pagina_aberta(aplicacao, *cena.runtime));
        // Reports every 5 s, as the runtime raises them while the page stays hung, with the reloads
        // expected so far after each.
        auto relatar = [&](int vezes, int recargas) {
            na_ui(aplicacao, [&] {
                for (int i = 0; i < vezes; ++i) {
                    cena.passar(5s);
                    cena.vista().falhar_processo(
                        COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
                    EXPECT_EQ(cena.vista().recargas, recargas) << "report " << i + 1 << " of " << vezes;
                }
            });
        };
        relatar(1, 0); // one report: the machine may only be busy
        relatar(3, 0); // 15 s of reports
        relatar(1, 1); // 20 s: the page is reloaded
        relatar(8, 1); // and not again while the episode goes on
        // The page comes back and hangs later: a new episode, with one reload of its own.
        na_ui(aplicacao, [&] {
            cena.passar(5s);
            EXPECT_TRUE(cena.vista().navegar(cena.vista().fonte));
        });
        relatar(4, 1);
        relatar(1, 2);
        relatar(3, 2);
        na_ui(aplicacao,
              [&] { EXPECT_TRUE(IsWindowVisible(controlador(*cena.runtime)->pai)) << "the window stays"; });
    });
}

// Run only as a child of the test below (ORVEL_CASCA_PAGINA names how the page's process fails): after
// every load of the page, its process exits. Each load is written to standard error first.
TEST(CascaWebView2PaginaPapel, DISABLED_Papel) {
    const char* papel = std::getenv("ORVEL_CASCA_PAGINA");
    if (!papel)
        GTEST_SKIP() << "a role of the page-failure test, started by it";
    falso::FalhaProcesso falha{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                               COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED};
    if (std::string(papel) == "lancamento")
        falha.motivo = COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED;
    else if (std::string(papel) == "perfil")
        falha.motivo = COREWEBVIEW2_PROCESS_FAILED_REASON_PROFILE_DELETED;
    else if (std::string(papel) == "integridade")
        falha.codigo_saida = static_cast<int>(0xC0000428); // STATUS_INVALID_IMAGE_HASH
    auto runtime = std::make_shared<falso::Runtime>();
    runtime->vista.documento_carregado = [falha](falso::Vista& vista) {
        std::fprintf(stderr, "documento %zu\n", vista.documentos.size());
        std::fflush(stderr);
        if (vista.documentos.size() == 20) {
            std::fflush(nullptr);
            ExitProcess(0); // the program went on
        }
        vista.falhar_processo(falha);
    };
    casca::win32::usar_runtime(falso::runtime_falso(runtime));
    auto aplicacao = casca::Construtor().construir(contexto_de_teste());
    ASSERT_TRUE(aplicacao) << aplicacao.erro();
    (*aplicacao)->executar();
    std::fflush(nullptr);
    ExitProcess(0); // the program went on
}

TEST(CascaWebView2, QuandoOProcessoDaPaginaNaoSeRecuperaOProgramaTerminaComErro) {
    if (!tem_tela())
        GTEST_SKIP() << "Wine creates windows only with a display";
    const std::string falhando = "the Microsoft Edge WebView2 runtime stopped (the page's process keeps "
                                 "failing): start the program again";
    const std::string sem_processo = "the Microsoft Edge WebView2 runtime stopped (the page's process cannot "
                                     "be started): start the program again";
    apoio::PastaTemporaria pasta("orvel-casca-pagina");
    // Standard error in text mode: each line ends with a carriage return and a line feed.
    auto linhas = [](int documentos, const std::string& mensagem) {
        std::string texto;
        for (int i = 1; i <= documentos; ++i)
            texto += "documento " + std::to_string(i) + "\r\n";
        return texto + mensagem + "\r\n";
    };
    struct Caso {
        const wchar_t* papel;
        std::string erros;
    };
    const Caso casos[] = {
        // Exiting after every load: reloaded a few times, then the end (the role stops at 20 loads).
        {L"sempre", linhas(4, falhando)},
        // A failure no reload mends: the end at once.
        {L"lancamento", linhas(1, sem_processo)},
        {L"perfil", linhas(1, sem_processo)},
        {L"integridade", linhas(1, sem_processo)},
    };
    for (const Caso& caso : casos) {
        const fs::path erros = *pasta / (falso::utf8(caso.papel) + ".txt");
        SCOPED_TRACE(erros.filename().string());
        const auto codigo =
            executar_papel(L"CascaWebView2PaginaPapel.*", L"ORVEL_CASCA_PAGINA", caso.papel, erros);
        ASSERT_TRUE(codigo) << "the role did not run or did not end";
        EXPECT_NE(*codigo, 0u);
        EXPECT_EQ(ler(erros), caso.erros);
    }
}

// Run only as a child of the test below (ORVEL_CASCA_NAVEGADOR names the program): the runtime's browser
// process exits once the program's page has loaded.
TEST(CascaWebView2NavegadorPapel, DISABLED_Papel) {
    const char* programa = std::getenv("ORVEL_CASCA_NAVEGADOR");
    if (!programa)
        GTEST_SKIP() << "a role of the browser-exit test, started by it";
    const bool instalador = std::string(programa) == "instalador";
    auto runtime = std::make_shared<falso::Runtime>();
    runtime->vista.documento_carregado = [pagina = instalador ? L"/instalador.html"
                                                              : L"/index.html"](falso::Vista& vista) {
        if (vista.fonte.ends_with(pagina))
            vista.falhar_processo(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    };
    casca::win32::usar_runtime(falso::runtime_falso(runtime));
    if (instalador) {
        setup::iniciar_instalador({});
    } else {
        auto aplicacao = casca::Construtor().construir(contexto_de_teste());
        ASSERT_TRUE(aplicacao) << aplicacao.erro();
        (*aplicacao)->executar();
    }
    std::fflush(nullptr);
    ExitProcess(0); // the program went on
}

TEST(CascaWebView2, QuandoONavegadorDoRuntimeTerminaOProgramaTerminaComErro) {
    if (!tem_tela())
        GTEST_SKIP() << "Wine creates windows only with a display";
    const std::string mensagem =
        "the Microsoft Edge WebView2 runtime stopped (its browser process exited): start the program again";
    apoio::PastaTemporaria pasta("orvel-casca-navegador");
    auto executar = [&](const wchar_t* papel, const fs::path& erros) {
        return executar_papel(L"CascaWebView2NavegadorPapel.*", L"ORVEL_CASCA_NAVEGADOR", papel, erros);
    };

    // The launcher: a fatal error on standard error, as for a missing runtime.
    const auto launcher = executar(L"launcher", *pasta / "erros-launcher.txt");
    ASSERT_TRUE(launcher) << "the role did not run or did not end";
    EXPECT_NE(*launcher, 0u);
    EXPECT_EQ(ler(*pasta / "erros-launcher.txt"), mensagem + "\r\n"); // standard error in text mode

    // The setup program: the fatal error in its log, after the line of the page that loaded.
    const fs::path temporaria = *pasta / "tmp";
    fs::create_directories(temporaria);
    std::optional<DWORD> instalador;
    {
        apoio::VariavelTemporaria tmp(L"TMP", temporaria.wstring());
        apoio::VariavelTemporaria temp(L"TEMP", temporaria.wstring());
        instalador = executar(L"instalador", *pasta / "erros-instalador.txt");
    }
    ASSERT_TRUE(instalador) << "the role did not run or did not end";
    EXPECT_NE(*instalador, 0u);
    const std::string log = ler(temporaria / "orvel-rp-setup.log");
    EXPECT_NE(log.find("] página carregada: http://orvel.localhost/instalador.html\n"), std::string::npos)
        << log;
    // The last entry: "pânico: " and where the error was raised, then the message on a line of its own.
    const std::size_t panico = log.rfind("] pânico: ");
    ASSERT_NE(panico, std::string::npos) << log;
    EXPECT_EQ(log.find("\n[", panico), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\n" + mensagem + "\n")) << log;
}
