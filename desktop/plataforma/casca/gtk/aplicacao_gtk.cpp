/*
 * Runs the GTK application. The constructor creates one WebKit context and registers the local
 * scheme, whose requests servir answers from the asset table. executar queues comecar and enters
 * gtk_main; comecar creates the configured windows and runs the start hook. Windows are kept by
 * label in janelas_ and removed through janela_destruida, and the loop quits when the last one
 * goes or when an exit was asked. Work from other threads reaches the UI thread through
 * na_thread_da_interface, which compares against the thread id recorded in criar_aplicacao after
 * GTK started.
 */
#include "casca/gtk/aplicacao_gtk.hpp"

#include "casca/gtk/janela_gtk.hpp"
#include "casca/servir_ativos.hpp"

#include <atomic>
#include <libsoup/soup.h>
#include <thread>

namespace casca::gtk {

namespace {

// Set once in criar_aplicacao. Until then it holds the default id, which equals no running thread,
// so every call is queued.
std::atomic<std::thread::id> fio_da_interface{};

using Trabalho = std::function<void()>;

// GLib calls every function below from C: none lets an exception through. Work that fails unexpectedly ends
// there, and the event loop goes on.
gboolean rodar_trabalho(gpointer dados) {
    try {
        (*static_cast<Trabalho*>(dados))();
    } catch (...) {
    }
    // Removing the source after one run makes GLib call soltar_trabalho, which deletes the work.
    return G_SOURCE_REMOVE;
}

void soltar_trabalho(gpointer dados) {
    // Takes back the ownership released in na_thread_da_interface and deletes the work at once.
    std::unique_ptr<Trabalho>(static_cast<Trabalho*>(dados));
}

void falhar(WebKitURISchemeRequest* pedido, const char* motivo) {
    GError* erro = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, motivo);
    webkit_uri_scheme_request_finish_error(pedido, erro);
    g_error_free(erro);
}

// Answers one request for the local origin from the asset table, with the policy on HTML pages.
void servir_pedido(WebKitURISchemeRequest* pedido, gpointer dados) {
    const auto* aplicacao = static_cast<const AplicacaoGtk*>(dados);
    const char* uri = webkit_uri_scheme_request_get_uri(pedido);
    if (!uri || !endereco_local(uri))
        return falhar(pedido, "not an address of the local origin");
    const char* caminho = webkit_uri_scheme_request_get_path(pedido);
    // A missing path counts as the root. A null result means an escape that could not be decoded.
    char* decodificado = g_uri_unescape_string(caminho ? caminho : "/", nullptr);
    if (!decodificado)
        return falhar(pedido, "malformed path");
    RespostaAtivo resposta =
        servir_ativo(aplicacao->contexto().tabela, decodificado, aplicacao->contexto().politica);
    g_free(decodificado);
    if (!resposta.achado)
        return falhar(pedido, "not in the asset table");

    const auto tamanho = static_cast<gint64>(resposta.bytes.size());
    // g_bytes_new copies the data, so the stream does not depend on resposta, which ends at
    // return.
    GBytes* bytes = g_bytes_new(resposta.bytes.data(), resposta.bytes.size());
    GInputStream* fluxo = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* saida = webkit_uri_scheme_response_new(fluxo, tamanho);
    webkit_uri_scheme_response_set_status(saida, 200, "OK");
    webkit_uri_scheme_response_set_content_type(saida, resposta.tipo.c_str());
    SoupMessageHeaders* cabecalhos = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(cabecalhos, "Content-Type", resposta.tipo.c_str());
    if (resposta.politica)
        soup_message_headers_append(cabecalhos, "Content-Security-Policy", resposta.politica->c_str());
    webkit_uri_scheme_response_set_http_headers(saida, cabecalhos); // takes the headers over
    webkit_uri_scheme_request_finish_with_response(pedido, saida);
    // These three unrefs drop this function's own references once the response is handed to
    // WebKit.
    g_object_unref(saida);
    g_object_unref(fluxo);
    g_bytes_unref(bytes);
}

void servir(WebKitURISchemeRequest* pedido, gpointer dados) {
    try {
        servir_pedido(pedido, dados);
    } catch (...) {
        // Thrown before the request was finished (everything after its finish is plain C).
        falhar(pedido, "the asset could not be served");
    }
}

} // namespace

bool endereco_local(std::string_view uri) {
    if (!uri.starts_with(origem_local))
        return false;
    const std::string_view resto = uri.substr(origem_local.size());
    return resto.empty() || resto.front() == '/';
}

void na_thread_da_interface(std::function<void()> trabalho) {
    // On the UI thread the work runs before this returns. Elsewhere it is queued and this returns
    // at once.
    if (std::this_thread::get_id() == fio_da_interface.load()) {
        trabalho();
        return;
    }
    auto copia = std::make_unique<Trabalho>(std::move(trabalho));
    // GLib now owns the copy, and soltar_trabalho deletes it when the source is removed.
    g_idle_add_full(G_PRIORITY_DEFAULT, rodar_trabalho, copia.release(), soltar_trabalho);
}

AplicacaoGtk::AplicacaoGtk(Partes partes) : AplicacaoBase(std::move(partes)) {
    contexto_web_ = webkit_web_context_new();
    // The scheme handler holds a raw pointer to this application as user data, with no destroy
    // function.
    webkit_web_context_register_uri_scheme(contexto_web_, esquema_local, servir, this, nullptr);
    WebKitSecurityManager* seguranca = webkit_web_context_get_security_manager(contexto_web_);
    webkit_security_manager_register_uri_scheme_as_secure(seguranca, esquema_local);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, esquema_local);
}

AplicacaoGtk::~AplicacaoGtk() {
    // Windows are released before the web context they use is unreferenced.
    janelas_.clear();
    g_object_unref(contexto_web_);
}

std::shared_ptr<Janela> AplicacaoGtk::janela(std::string_view rotulo) {
    auto achada = janelas_.find(rotulo);
    return achada == janelas_.end() ? nullptr : achada->second;
}

orvel::Resultado<std::shared_ptr<Janela>> AplicacaoGtk::criar_janela(const OpcoesJanela& opcoes) {
    // Labels are unique: a duplicate is refused before anything is created.
    if (janelas_.contains(opcoes.rotulo))
        return orvel::erro("a window labelled `" + opcoes.rotulo + "` already exists");
    auto janela = JanelaGtk::criar(*this, opcoes);
    if (!janela)
        return orvel::erro(janela.erro());
    janelas_.emplace(opcoes.rotulo, *janela);
    return std::shared_ptr<Janela>(*janela);
}

void AplicacaoGtk::na_interface(std::function<void()> trabalho) {
    na_thread_da_interface(std::move(trabalho));
}

void AplicacaoGtk::sair(int codigo) {
    // Runs on the UI thread, so the flags are only touched there. A request made before executar
    // makes executar return the code without entering the loop, and comecar checks it after the
    // hook.
    na_thread_da_interface([this, codigo] {
        codigo_ = codigo;
        saida_pedida_ = true;
        if (rodando_)
            gtk_main_quit();
    });
}

gboolean AplicacaoGtk::comecar(gpointer dados) {
    auto* aplicacao = static_cast<AplicacaoGtk*>(dados);
    for (const auto& opcoes : aplicacao->contexto().janelas) {
        // Every configured window exists before the start hook runs, so the hook can find it by
        // label.
        if (auto janela = aplicacao->criar_janela(opcoes); !janela)
            erro_fatal("failed to create the window `" + opcoes.rotulo + "`: " + janela.erro());
    }
    try {
        aplicacao->chamar_ao_iniciar();
    } catch (const std::exception& e) {
        erro_fatal(std::string("the start-up hook failed: ") + e.what());
    } catch (...) {
        erro_fatal("the start-up hook failed");
    }
    // The loop quits right after it was entered when no window remains (none was configured, or
    // the hook closed all of them) or when the hook asked to exit.
    if (aplicacao->janelas_.empty() || aplicacao->saida_pedida_)
        gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int AplicacaoGtk::executar() {
    if (saida_pedida_)
        return codigo_;
    // High priority makes comecar run before default-priority work queued by
    // na_thread_da_interface.
    g_idle_add_full(G_PRIORITY_HIGH, comecar, this, nullptr);
    rodando_ = true;
    gtk_main();
    rodando_ = false;
    return codigo_;
}

void AplicacaoGtk::mensagem_da_pagina(JanelaGtk& janela, bool origem_local, std::string_view texto,
                                      Respondedor respondedor) {
    receber(janela, origem_local, texto, std::move(respondedor));
}

void AplicacaoGtk::carga_da_pagina(JanelaGtk& janela, std::string_view url, CargaPagina carga) {
    pagina_carregando(janela, url, carga);
}

void AplicacaoGtk::janela_destruida(std::string rotulo) {
    auto achada = janelas_.find(rotulo);
    if (achada == janelas_.end())
        return;
    // Released from the main loop: the window's own destroy handler is still running.
    std::shared_ptr<JanelaGtk> ultima = std::move(achada->second);
    janelas_.erase(achada);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
        std::make_unique<std::shared_ptr<JanelaGtk>>(std::move(ultima)).release(),
        [](gpointer dados) {
            std::unique_ptr<std::shared_ptr<JanelaGtk>>(static_cast<std::shared_ptr<JanelaGtk>*>(dados));
        });
    // rodando_ keeps this from quitting a loop that was never entered.
    if (janelas_.empty() && rodando_)
        gtk_main_quit();
}

} // namespace casca::gtk

namespace casca {

orvel::Resultado<std::unique_ptr<AplicacaoBase>> criar_aplicacao(Partes partes) {
    // The thread that calls this becomes the UI thread, so it has to be the thread that later
    // calls executar.
    if (!gtk_init_check(nullptr, nullptr))
        return orvel::erro(std::string("GTK could not be initialised (no display?)"));
    gtk::fio_da_interface = std::this_thread::get_id();
    return std::unique_ptr<AplicacaoBase>(std::make_unique<gtk::AplicacaoGtk>(std::move(partes)));
}

} // namespace casca
