// The desktop shell beside a bare WebKitGTK window loading the same page: time from start to window shown
// and to page loaded, resident memory of the process and its web processes, command round trip (p50, p99
// over 1000 calls) and the CPU used while the page polls a command every 400 ms. The mode `nativo` times
// only the bridge's own part of that round trip, without a web view: the page's message read, checked and
// dispatched, and the answer's envelope made, as the GTK back-end does for each call.
//
//   casca_bench casca|nua|nativo [seconds of polling, default 60]
//
// ORVEL_BENCH_T0 (nanoseconds of CLOCK_REALTIME taken just before the start) sets the start; run through
// bench/casca.sh, which prints both columns. Prints one JSON line.
#include "arcanemp/instalador.hpp"
#include "casca/aplicacao.hpp"
#include "casca/guardado.hpp"
#include "casca/ponte.hpp"
#include "comandos.hpp"
#include "inicio.hpp"
#include "native/janela_falsa.hpp"
#include "native/tabela_de_teste.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtk/gtk.h>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace {

// The same page is served to both windows. Its only script is the module at /js/bench.mjs, which
// drives every measurement through commands and the document title.
constexpr const char* pagina = R"(<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>bench</title>
<script type="module" src="/js/bench.mjs"></script></head>
<body><header data-arrastar-janela>Orvel RP</header><main id="palco">medindo…</main></body></html>)";

// Reports through the document title, which both windows watch.
constexpr const char* modulo = R"js(
const casca = window.__CASCA__;
const invocar = casca
  ? (nome) => casca.invoke(nome)
  : (nome) => window.webkit.messageHandlers.nua.postMessage(nome).then((texto) => JSON.parse(texto));
const segundos = Number(new URLSearchParams(location.search).get('s') || '60');
// One call after the other: the native side times the gap between two arrivals, one whole round trip.
for (let i = 0; i < 1001; i += 1) await invocar('progresso_atualizacao');
document.title = 'latencia';
const relogio = setInterval(() => { invocar('progresso_atualizacao').catch(() => {}); }, 400);
setTimeout(() => { clearInterval(relogio); document.title = 'fim'; }, segundos * 1000);
)js";

// Uses the system clock rather than the steady clock, so the value can be subtracted from
// ORVEL_BENCH_T0, which is taken from the realtime clock.
double agora_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Converts nanoseconds to milliseconds, so 5000000000 becomes 5000. Without the variable, the
// start is the moment this is called, which leaves out the time to load the process.
double inicio_ms() {
    const char* t0 = std::getenv("ORVEL_BENCH_T0");
    return t0 ? std::strtod(t0, nullptr) / 1e6 : agora_ms();
}

// This process and every process below it (the web and network processes).
std::set<int> arvore() {
    // Maps each parent pid to its children, built from every numeric /proc entry; the tree is then
    // walked from this process.
    std::map<int, std::vector<int>> filhos;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc)) {
            // Non-numeric entries such as "self" give 0 from atoi and are skipped.
            const int pid = std::atoi(e->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string linha;
            std::getline(stat, linha);
            // The last ')' is used because the command name in parentheses may itself hold spaces
            // or ')'. A process that ended between readdir and the open gives an empty line and is
            // skipped here.
            const auto fecha = linha.rfind(')');
            if (fecha == std::string::npos)
                continue;
            char estado;
            int pai = 0;
            // The two fields right after the name are state and parent pid; an entry is recorded
            // only when both parse.
            if (std::sscanf(linha.c_str() + fecha + 1, " %c %d", &estado, &pai) == 2)
                filhos[pai].push_back(pid);
        }
        closedir(proc);
    }
    // Depth-first walk; insert().second stops a pid from being queued twice. The set holds at
    // least this process, even when /proc cannot be opened.
    std::set<int> todos{getpid()};
    std::vector<int> fila{getpid()};
    while (!fila.empty()) {
        const int pid = fila.back();
        fila.pop_back();
        for (int f : filhos[pid])
            if (todos.insert(f).second)
                fila.push_back(f);
    }
    return todos;
}

// CPU seconds (user + system) used so far by the tree.
double cpu_da_arvore() {
    double total = 0;
    // Clock ticks per second: at 100 ticks per second, utime 150 plus stime 100 adds 2.5 s.
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (int pid : arvore()) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string linha;
        std::getline(stat, linha);
        // A process that ended since arvore() listed it reads as empty and is skipped. If sscanf
        // fails, utime and stime stay 0 and the process adds nothing.
        const auto fecha = linha.rfind(')');
        if (fecha == std::string::npos)
            continue;
        unsigned long long utime = 0, stime = 0;
        // Fields after the name: state(3) ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
        // utime stime
        std::sscanf(linha.c_str() + fecha + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                    &utime, &stime);
        total += static_cast<double>(utime + stime) / ticks;
    }
    return total;
}

// Sums the VmRSS lines in KiB. atol skips the spaces after the tag and stops at the unit, so
// "VmRSS:   12345 kB" adds 12345.
long rss_da_arvore_kib() {
    long total = 0;
    for (int pid : arvore()) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string linha;
        while (std::getline(status, linha))
            if (linha.rfind("VmRSS:", 0) == 0)
                total += std::atol(linha.c_str() + 6);
    }
    return total;
}

// State shared by the GTK callbacks of whichever mode runs. The page calls, the title changes and
// the load events fill it in, and titulo() prints the result.
struct Medida {
    std::string modo;
    // Taken when the global is constructed, before main runs.
    double t0 = inicio_ms();
    // -1 marks a time not yet measured; it is printed as -1 if the event never came.
    double janela_ms = -1, pagina_ms = -1, cpu_inicio = 0;
    std::vector<double> chegadas; // ms, steady clock
    double p50 = -1, p99 = -1;
    int segundos = 60;
    std::function<void()> terminar;

    // The cap of 1001 arrivals keeps only the latency loop; calls made later while polling do not
    // grow the vector.
    void chegou() {
        if (chegadas.size() < 1001)
            chegadas.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                    .count());
    }
    // Only the first map and the first finished load count; later events leave the times
    // unchanged.
    void mostrada() {
        if (janela_ms < 0)
            janela_ms = agora_ms() - t0;
    }
    void carregada() {
        if (pagina_ms < 0)
            pagina_ms = agora_ms() - t0;
    }
    // "latencia" arrives after the page's 1001 sequential calls. "fim" arrives when the polling
    // period ends.
    void titulo(const std::string& texto) {
        if (texto == "latencia") {
            std::vector<double> voltas;
            // 1001 arrivals give 1000 gaps. Each gap is one whole round trip, because the page
            // sends the next call only after the previous answer.
            for (std::size_t i = 1; i < chegadas.size() && voltas.size() < 1000; ++i)
                voltas.push_back(chegadas[i] - chegadas[i - 1]);
            std::sort(voltas.begin(), voltas.end());
            // On the 1000 sorted gaps, index 499 is the 500th smallest (p50) and index 989 the
            // 990th (p99). With fewer gaps both stay -1.
            if (voltas.size() == 1000) {
                p50 = voltas[499];
                p99 = voltas[989];
            }
            // The CPU baseline is taken here, so the figure printed later covers only the polling
            // period.
            cpu_inicio = cpu_da_arvore();
        } else if (texto == "fim") {
            // Scaled to one minute: 0.3 s over 30 s of polling gives 0.6 s per minute.
            const double cpu = cpu_da_arvore() - cpu_inicio;
            std::cout << nlohmann::json{{"modo", modo},           {"janela_ms", janela_ms},
                                        {"pagina_ms", pagina_ms}, {"rss_kib", rss_da_arvore_kib()},
                                        {"p50_ms", p50},          {"p99_ms", p99},
                                        {"cpu_s", cpu},           {"cpu_por_minuto_s", cpu * 60.0 / segundos}}
                      << std::endl;
            terminar();
        }
    }
};

// A global, because the plain C GTK callbacks below cannot capture anything.
Medida medida;

void ao_titulo(GObject* vista, GParamSpec*, gpointer) {
    const char* titulo = webkit_web_view_get_title(WEBKIT_WEB_VIEW(vista));
    // The title is null before the page sets one, so an empty text is passed, and titulo() ignores
    // it.
    medida.titulo(titulo ? titulo : "");
}

gboolean ao_mapear(GtkWidget*, GdkEvent*, gpointer) {
    medida.mostrada();
    // FALSE lets other handlers of map-event run as well.
    return FALSE;
}

std::string endereco_da_pagina() {
    // The module reads the polling seconds from the "s" query parameter, for example
    // "bench.html?s=60".
    return "bench.html?s=" + std::to_string(medida.segundos);
}

// --- our shell, with the launcher's configuration, command table and start-up hook -----------------------

int com_a_casca() {
    // Static, so the two served files last for the whole program.
    static const TabelaDeTeste tabela({{"/bench.html", pagina}, {"/js/bench.mjs", modulo}});
    auto contexto =
        inicio::contexto_da_casca(inicio::construir_configuracao(configuracao::Programa::launcher));
    contexto.tabela = tabela.tabela();
    // The first window is given the bench page in place of its configured page.
    contexto.janelas.at(0).pagina = endereco_da_pagina();

    casca::Construtor construtor;
    construtor.gerenciar(std::make_shared<casca::Guardado<instalador::Estado>>())
        .gerenciar(std::make_shared<casca::Guardado<comandos::Atualizacao>>())
        .comandos([](casca::Chamada& chamada) {
            // The arrival is stamped before dispatch, so the same point is timed on every call.
            medida.chegou();
            return comandos::despachar_comando(chamada);
        })
        .ao_carregar_pagina([](casca::Janela&, std::string_view, casca::CargaPagina carga) {
            // Only a finished load counts as the page being loaded.
            if (carga == casca::CargaPagina::concluida)
                medida.carregada();
        })
        .ao_iniciar([](casca::Aplicacao& aplicacao) {
            // Hooks every toplevel that exists at start: its map for the shown time, and its web
            // view child's title for the phase reports.
            for (GList* item = gtk_window_list_toplevels(); item; item = item->next) {
                g_signal_connect(item->data, "map-event", G_CALLBACK(ao_mapear), nullptr);
                GtkWidget* filho = gtk_bin_get_child(GTK_BIN(item->data));
                if (filho && WEBKIT_IS_WEB_VIEW(filho))
                    g_signal_connect(filho, "notify::title", G_CALLBACK(ao_titulo), nullptr);
            }
            inicio::ajustar_janela_principal(aplicacao); // no shortcut check or self-update here
            // Once "fim" is printed, the application is asked to exit with code 0.
            medida.terminar = [&aplicacao] {
                aplicacao.sair(0);
            };
        });
    auto aplicacao = std::move(construtor).construir(std::move(contexto));
    if (!aplicacao) {
        // A failed build prints its error and ends the mode with code 1.
        std::cerr << aplicacao.erro() << "\n";
        return 1;
    }
    return (*aplicacao)->executar();
}

// --- a bare WebKitGTK window -------------------------------------------------------------------------------

void servir_nua(WebKitURISchemeRequest* pedido, gpointer) {
    // The query string is not part of the path. Any path other than /bench.html gets the module.
    const std::string caminho = webkit_uri_scheme_request_get_path(pedido);
    const bool html = caminho == "/bench.html";
    const char* texto = html ? pagina : modulo;
    // No destroy function is given, because pagina and modulo are string literals that live for
    // the whole program.
    GInputStream* fluxo =
        g_memory_input_stream_new_from_data(texto, static_cast<gssize>(std::strlen(texto)), nullptr);
    webkit_uri_scheme_request_finish(pedido, fluxo, static_cast<gint64>(std::strlen(texto)),
                                     html ? "text/html" : "text/javascript");
    g_object_unref(fluxo);
}

// Records the arrival and answers with a fixed JSON text, which the page's bare invoker passes to
// JSON.parse. TRUE tells WebKit the reply has been handled.
gboolean responder_nua(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resposta,
                       gpointer) {
    medida.chegou();
    JSCValue* texto = jsc_value_new_string(jsc_value_get_context(valor),
                                           R"({"fase":"","baixado":0,"total":0,"versao":""})");
    webkit_script_message_reply_return_value(resposta, texto);
    g_object_unref(texto);
    return TRUE;
}

void ao_carregar_nua(WebKitWebView*, WebKitLoadEvent evento, gpointer) {
    if (evento == WEBKIT_LOAD_FINISHED)
        medida.carregada();
}

int nua() {
    gtk_init(nullptr, nullptr);
    WebKitWebContext* contexto = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(contexto, "nua", servir_nua, nullptr, nullptr);
    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    // The name must match both window.webkit.messageHandlers.nua in the module and the "::nua"
    // detail of the signal below.
    webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, "nua", nullptr);
    g_signal_connect(conteudo, "script-message-with-reply-received::nua", G_CALLBACK(responder_nua), nullptr);
    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(janela), 1280, 760);
    GtkWidget* vista = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto,
                                               "user-content-manager", conteudo, nullptr));
    gtk_container_add(GTK_CONTAINER(janela), vista);
    g_signal_connect(janela, "map-event", G_CALLBACK(ao_mapear), nullptr);
    g_signal_connect(vista, "notify::title", G_CALLBACK(ao_titulo), nullptr);
    g_signal_connect(vista, "load-changed", G_CALLBACK(ao_carregar_nua), nullptr);
    // Closing the window by hand also ends the main loop.
    g_signal_connect(janela, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), ("nua://localhost/" + endereco_da_pagina()).c_str());
    gtk_widget_show_all(janela);
    // After "fim" is printed, leaving gtk_main makes nua() return 0.
    medida.terminar = [] {
        gtk_main_quit();
    };
    gtk_main();
    return 0;
}

// --- the bridge's own part of a call, without a web view
// ------------------------------------------------------

int so_a_ponte() {
    // Builds the same configuration and managed state as the casca mode, with the bridge fed
    // directly and no web view.
    const auto contexto =
        inicio::contexto_da_casca(inicio::construir_configuracao(configuracao::Programa::launcher));
    auto estado = std::make_shared<casca::EstadoGerenciado>();
    estado->gerenciar(std::make_shared<casca::Guardado<instalador::Estado>>());
    estado->gerenciar(std::make_shared<casca::Guardado<comandos::Atualizacao>>());
    const casca::TabelaComandos tabela = [](casca::Chamada& chamada) {
        return comandos::despachar_comando(chamada);
    };
    const casca::Ponte ponte{contexto.permissoes, estado, tabela};
    teste::JanelaFalsa janela("main");

    // The mean of each batch of 100 calls, over 1000 batches (a single call is too short for the clock).
    std::size_t bytes = 0;
    // Each entry is the mean time of one call in microseconds, measured over a batch of 100 calls.
    std::vector<double> lotes;
    for (int lote = 0; lote < 1000; ++lote) {
        const auto inicio = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i)
            ponte.receber(janela, true, R"({"comando":"progresso_atualizacao"})",
                          casca::Respondedor([&bytes](bool sucesso, casca::TextoPonte json) {
                              bytes += casca::envelope_resposta(sucesso, json).size();
                          }));
        lotes.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count() /
            100);
    }
    // After sorting, index 499 is the 500th of the 1000 batch means, printed as the median.
    std::sort(lotes.begin(), lotes.end());
    std::cout << nlohmann::json{{"modo", "nativo"}, {"ponte_us", lotes[499]}, {"bytes", bytes}} << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A missing mode is empty and falls through to the usage message.
    medida.modo = argc > 1 ? argv[1] : "";
    // The polling time is at least 1 second: "0" or a non-number gives 0 from atoi and becomes 1,
    // which also keeps cpu_por_minuto from dividing by zero.
    if (argc > 2)
        medida.segundos = std::max(1, std::atoi(argv[2]));
    if (medida.modo == "casca") {
        const int codigo = com_a_casca();
        // _Exit skips the destructors and atexit handlers, so the JSON line must be flushed first.
        std::fflush(nullptr);
        std::_Exit(codigo);
    }
    if (medida.modo == "nua") {
        const int codigo = nua();
        std::fflush(nullptr);
        std::_Exit(codigo);
    }
    if (medida.modo == "nativo")
        return so_a_ponte();
    // Exit code 2 marks a usage error, apart from 1 for a failed build.
    std::cerr << "usage: casca_bench casca|nua|nativo [seconds]\n";
    return 2;
}
