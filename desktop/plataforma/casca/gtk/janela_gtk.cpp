/*
 * Implements one GTK window that holds a WebKit view. criar builds the user content manager with
 * the message channel and the optional global-object script, then the top-level window, then the
 * view on the application's web context, connects the signals and loads the page under the local
 * origin. ao_receber takes the page's messages, wraps each reply in a RespostaPendente, and passes
 * the text on with whether the committed page is local. Load events reach the application through
 * ao_mudar_carga, while ao_falhar_carga marks a failed load so its closing "finished" is not
 * reported. When GTK destroys the window, ao_destruir clears the GTK pointers through soltar, and
 * from then on the operations report the window as destroyed.
 */
#include "casca/gtk/janela_gtk.hpp"

#include "casca/gtk/aplicacao_gtk.hpp"
#include "casca/objeto_global.hpp"
#include "casca/ponte.hpp"
#include "casca/texto_ponte.hpp"

#include <cmath>
#include <memory>
#include <utility>

namespace casca::gtk {

namespace {

// The page's channel: window.webkit.messageHandlers.casca.postMessage answers a promise of the envelope.
constexpr std::string_view canal = "casca";
// The handler object is read once, when this expression is evaluated, and kept in the closure.
// Later sends do not look up window.webkit again.
constexpr std::string_view enviar_js =
    "((c) => (texto) => c.postMessage(texto))(window.webkit.messageHandlers.casca)";

// One pending answer to a page's message. Created and destroyed on the UI thread.
class RespostaPendente {
public:
    // Holds its own references to the reply and the JavaScript context, so they stay valid after
    // the signal handler returns, until the answer is given.
    RespostaPendente(WebKitScriptMessageReply* resposta, JSCContext* contexto)
        : resposta_(webkit_script_message_reply_ref(resposta)),
          contexto_(static_cast<JSCContext*>(g_object_ref(contexto))) {}
    ~RespostaPendente() {
        webkit_script_message_reply_unref(resposta_);
        g_object_unref(contexto_);
    }
    RespostaPendente(const RespostaPendente&) = delete;
    RespostaPendente& operator=(const RespostaPendente&) = delete;

    // Resolves the page's pending promise with the text as a JavaScript string.
    void entregar(const TextoPonte& texto) {
        JSCValue* valor = jsc_value_new_string(contexto_, texto.c_str());
        webkit_script_message_reply_return_value(resposta_, valor);
        g_object_unref(valor);
    }

private:
    WebKitScriptMessageReply* resposta_;
    JSCContext* contexto_;
};

Monitor monitor_de(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const int escala = gdk_monitor_get_scale_factor(monitor);
    // For example, a 1920x1040 work area at 0,0 with scale 2 gives 3840x2080 at 0,0 and scale 2.0.
    return Monitor{area.x * escala, area.y * escala, area.width * escala, area.height * escala,
                   static_cast<double>(escala)};
}

// The window's frame, decorations included, in physical pixels.
GdkRectangle moldura_fisica(GdkWindow* gdk) {
    GdkRectangle moldura{};
    gdk_window_get_frame_extents(gdk, &moldura);
    const int escala = gdk_window_get_scale_factor(gdk);
    // Logical extents times the window's scale. For example, 800x630 at scale 2 gives 1600x1260.
    return {moldura.x * escala, moldura.y * escala, moldura.width * escala, moldura.height * escala};
}

orvel::Vazio destruida() {
    return orvel::erro(std::string("the window was destroyed"));
}

} // namespace

JanelaGtk::JanelaGtk(Chave, AplicacaoGtk& aplicacao, std::string rotulo)
    : aplicacao_(aplicacao), rotulo_(std::move(rotulo)) {}

orvel::Resultado<std::shared_ptr<JanelaGtk>> JanelaGtk::criar(AplicacaoGtk& aplicacao,
                                                              const OpcoesJanela& opcoes) {
    // Made first so that its address can be given as user data to each signal connected below.
    auto janela = std::make_shared<JanelaGtk>(Chave{}, aplicacao, opcoes.rotulo);
    const Contexto& contexto = aplicacao.contexto();

    janela->conteudo_ = webkit_user_content_manager_new();
    if (contexto.objeto_global) {
        const std::string script = script_objeto_global(opcoes.rotulo, enviar_js);
        WebKitUserScript* usuario =
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(janela->conteudo_, usuario);
        webkit_user_script_unref(usuario);
    }
    // Registers the name casca with reply support. The detailed signal connected next receives its
    // messages.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            janela->conteudo_, std::string(canal).c_str(), nullptr))
        return orvel::erro(std::string("could not register the page's message channel"));
    g_signal_connect(janela->conteudo_, "script-message-with-reply-received::casca", G_CALLBACK(ao_receber),
                     janela.get());

    GtkWidget* topo = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    janela->janela_ = GTK_WINDOW(topo);
    janela->redimensionavel_ = opcoes.redimensionavel;
    // The rounded sizes are kept, because definir_tamanho and centralizar use them later.
    janela->largura_ = static_cast<int>(std::lround(opcoes.largura));
    janela->altura_ = static_cast<int>(std::lround(opcoes.altura));
    gtk_window_set_title(janela->janela_, opcoes.titulo.c_str());
    gtk_window_set_decorated(janela->janela_, opcoes.decoracoes);
    gtk_window_set_resizable(janela->janela_, opcoes.redimensionavel);
    gtk_window_set_default_size(janela->janela_, janela->largura_, janela->altura_);
    // A fixed-size window also gets a size request, so its minimum size equals its size.
    if (!opcoes.redimensionavel)
        gtk_widget_set_size_request(topo, janela->largura_, janela->altura_);
    if (opcoes.centralizada)
        gtk_window_set_position(janela->janela_, GTK_WIN_POS_CENTER);
    gtk_window_set_focus_on_map(janela->janela_, opcoes.focada);
    // The icon is used only when the RGBA buffer holds at least width × height × 4 bytes. For
    // example, 32x32 needs 4096 bytes.
    if (contexto.icone && contexto.icone->largura > 0 && contexto.icone->altura > 0 &&
        contexto.icone->rgba.size() >= std::size_t(contexto.icone->largura) * contexto.icone->altura * 4) {
        GBytes* bytes = g_bytes_new(contexto.icone->rgba.data(), contexto.icone->rgba.size());
        GdkPixbuf* icone =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, contexto.icone->largura,
                                      contexto.icone->altura, contexto.icone->largura * 4);
        gtk_window_set_icon(janela->janela_, icone);
        g_object_unref(icone);
        // The window and the pixbuf hold their own references, so these local ones are dropped
        // here.
        g_bytes_unref(bytes);
    }

    janela->vista_ =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", aplicacao.contexto_web(),
                                     "user-content-manager", janela->conteudo_, nullptr));
    gtk_container_add(GTK_CONTAINER(topo), GTK_WIDGET(janela->vista_));
    gtk_widget_show(GTK_WIDGET(janela->vista_));

    // Every handler gets the raw JanelaGtk pointer. The destructor and ao_destruir disconnect them
    // by that pointer.
    g_signal_connect(topo, "destroy", G_CALLBACK(ao_destruir), janela.get());
    g_signal_connect(janela->vista_, "load-changed", G_CALLBACK(ao_mudar_carga), janela.get());
    g_signal_connect(janela->vista_, "load-failed", G_CALLBACK(ao_falhar_carga), janela.get());
    g_signal_connect(janela->vista_, "button-press-event", G_CALLBACK(ao_pressionar), janela.get());

    std::string endereco = std::string(origem_local) + "/";
    endereco += opcoes.pagina.starts_with('/') ? opcoes.pagina.substr(1) : opcoes.pagina;
    webkit_web_view_load_uri(janela->vista_, endereco.c_str());

    if (opcoes.visivel) {
        // present shows the window and asks for focus; show only maps it.
        if (opcoes.focada)
            gtk_window_present(janela->janela_);
        else
            gtk_widget_show(topo);
    }
    return janela;
}

JanelaGtk::~JanelaGtk() {
    // Only a living window is destroyed. Its handlers are disconnected first, so ao_destruir does
    // not run on the object being destroyed.
    if (janela_) {
        GtkWidget* topo = GTK_WIDGET(janela_);
        g_signal_handlers_disconnect_by_data(topo, this);
        g_signal_handlers_disconnect_by_data(vista_, this);
        gtk_widget_destroy(topo);
    }
    soltar();
}

// Reached from both ao_destruir and the destructor. The null check on conteudo_ makes a second
// call release nothing.
void JanelaGtk::soltar() {
    janela_ = nullptr;
    vista_ = nullptr;
    if (conteudo_) {
        g_signal_handlers_disconnect_by_data(conteudo_, this);
        webkit_user_content_manager_unregister_script_message_handler(conteudo_, std::string(canal).c_str());
        g_object_unref(conteudo_);
        conteudo_ = nullptr;
    }
}

orvel::Vazio JanelaGtk::viva() const {
    return janela_ ? orvel::Vazio{} : destruida();
}

GdkWindow* JanelaGtk::janela_gdk() {
    if (!janela_)
        return nullptr;
    // Realising creates the GdkWindow on demand, so the queries that follow also work on a window
    // not yet shown.
    gtk_widget_realize(GTK_WIDGET(janela_));
    return gtk_widget_get_window(GTK_WIDGET(janela_));
}

orvel::Resultado<std::optional<Monitor>> JanelaGtk::monitor_atual() {
    GdkWindow* gdk = janela_gdk();
    if (!gdk)
        return orvel::erro(destruida().erro());
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    return monitor ? std::optional<Monitor>(monitor_de(monitor)) : std::nullopt;
}

orvel::Resultado<std::optional<Monitor>> JanelaGtk::monitor_primario() {
    GdkDisplay* tela = gdk_display_get_default();
    GdkMonitor* monitor = tela ? gdk_display_get_primary_monitor(tela) : nullptr;
    // With no primary monitor set, the first monitor is used.
    if (!monitor && tela && gdk_display_get_n_monitors(tela) > 0)
        monitor = gdk_display_get_monitor(tela, 0);
    return monitor ? std::optional<Monitor>(monitor_de(monitor)) : std::nullopt;
}

orvel::Vazio JanelaGtk::definir_tamanho(double largura, double altura) {
    if (auto v = viva(); !v)
        return v;
    // The negated test also rejects NaN, which fails every comparison. For example, 0.4 is refused
    // and 1.6 becomes 2.
    if (!(largura >= 1 && altura >= 1 && largura < 1e6 && altura < 1e6))
        return orvel::erro(std::string("invalid window size"));
    largura_ = static_cast<int>(std::lround(largura));
    altura_ = static_cast<int>(std::lround(altura));
    if (!redimensionavel_)
        gtk_widget_set_size_request(GTK_WIDGET(janela_), largura_, altura_);
    gtk_window_resize(janela_, largura_, altura_);
    return {};
}

orvel::Vazio JanelaGtk::centralizar() {
    GdkWindow* gdk = janela_gdk();
    if (!gdk)
        return destruida();
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (!monitor)
        return orvel::erro(std::string("no monitor"));
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area); // application (logical) pixels
    // Example: a 1920x1040 area at 0,0 and an 800x600 window give the position 560,220.
    gtk_window_move(janela_, area.x + (area.width - largura_) / 2, area.y + (area.height - altura_) / 2);
    return {};
}

orvel::Vazio JanelaGtk::mostrar() {
    if (auto v = viva(); !v)
        return v;
    gtk_widget_show(GTK_WIDGET(janela_));
    return {};
}

orvel::Vazio JanelaGtk::desminimizar() {
    if (auto v = viva(); !v)
        return v;
    gtk_window_deiconify(janela_);
    return {};
}

orvel::Vazio JanelaGtk::focar() {
    GdkWindow* gdk = janela_gdk();
    if (!gdk)
        return destruida();
    gtk_window_present_with_time(janela_, gtk_get_current_event_time());
    return {};
}

orvel::Vazio JanelaGtk::minimizar() {
    if (auto v = viva(); !v)
        return v;
    gtk_window_iconify(janela_);
    return {};
}

orvel::Vazio JanelaGtk::fechar() {
    if (!janela_gdk()) // realised, so that the close request takes effect on a hidden window too
        return destruida();
    // Later, from the main loop: the call may come from inside this window's own page handler.
    GtkWindow* alvo = janela_;
    // The extra reference keeps the GtkWindow alive until the idle callback has run;
    // g_object_unref drops it when the source is removed.
    g_object_ref(alvo);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer dados) -> gboolean {
            gtk_window_close(GTK_WINDOW(dados));
            return G_SOURCE_REMOVE;
        },
        alvo, g_object_unref);
    return {};
}

orvel::Vazio JanelaGtk::destruir() {
    if (auto v = viva(); !v)
        return v;
    gtk_widget_destroy(GTK_WIDGET(janela_)); // runs ao_destruir
    return {};
}

orvel::Vazio JanelaGtk::iniciar_arraste() {
    GdkWindow* gdk = janela_gdk();
    if (!gdk)
        return destruida();
    if (!pressao_.valida)
        return orvel::erro(std::string("no pointer press to drag from"));
    GdkSeat* assento = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    GdkDevice* ponteiro = assento ? gdk_seat_get_pointer(assento) : nullptr;
    GdkModifierType estado{};
    if (ponteiro)
        gdk_device_get_state(ponteiro, gdk, nullptr, &estado);
    // Only a first-button press can start a drag. Any other button gives a zero mask, so the check
    // below fails.
    const guint mascara = pressao_.botao == 1 ? GDK_BUTTON1_MASK : 0;
    if (!ponteiro || !(estado & mascara))
        return orvel::erro(std::string("the pointer button was already released"));
    // Each press serves one drag only: a second drag needs a new press.
    pressao_.valida = false;
    // The recorded root coordinates are truncated to whole pixels.
    gtk_window_begin_move_drag(janela_, static_cast<gint>(pressao_.botao), static_cast<gint>(pressao_.x),
                               static_cast<gint>(pressao_.y), pressao_.tempo);
    return {};
}

orvel::Resultado<bool> JanelaGtk::visivel() {
    if (!janela_)
        return orvel::erro(destruida().erro());
    return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(janela_)));
}

orvel::Resultado<Posicao> JanelaGtk::posicao_externa() {
    GdkWindow* gdk = janela_gdk();
    if (!gdk)
        return orvel::erro(destruida().erro());
    const GdkRectangle moldura = moldura_fisica(gdk);
    return Posicao{moldura.x, moldura.y};
}

orvel::Resultado<Tamanho> JanelaGtk::tamanho_externo() {
    GdkWindow* gdk = janela_gdk();
    if (!gdk)
        return orvel::erro(destruida().erro());
    const GdkRectangle moldura = moldura_fisica(gdk);
    // A negative extent is reported as 0.
    return Tamanho{static_cast<std::uint32_t>(std::max(0, moldura.width)),
                   static_cast<std::uint32_t>(std::max(0, moldura.height))};
}

// The signal handlers below are called by GLib, from C: none lets an exception through.

void JanelaGtk::ao_destruir(GtkWidget*, gpointer dados) {
    auto* janela = static_cast<JanelaGtk*>(dados);
    // The view's handlers go first, so no load signal reaches this object while its pointers are
    // being cleared.
    g_signal_handlers_disconnect_by_data(janela->vista_, janela);
    janela->soltar();
    try {
        // The label is copied because the application may release this window, and rotulo_ with
        // it.
        janela->aplicacao_.janela_destruida(std::string(janela->rotulo_)); // may release `janela` later
    } catch (...) {
    }
}

void JanelaGtk::ao_mudar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer dados) {
    auto* janela = static_cast<JanelaGtk*>(dados);
    const char* uri = webkit_web_view_get_uri(vista);
    if (evento == WEBKIT_LOAD_COMMITTED) {
        // From here the messages come from the new page.
        janela->origem_local_ = uri && endereco_local(uri);
        return;
    }
    if (evento != WEBKIT_LOAD_STARTED && evento != WEBKIT_LOAD_FINISHED)
        return;
    // exchange also clears the flag, so the next load is reported normally.
    if (evento == WEBKIT_LOAD_FINISHED && std::exchange(janela->carga_falhou_, false))
        return; // a failed load ends with "finished" too, but no page finished loading
    try {
        janela->aplicacao_.carga_da_pagina(*janela, uri ? uri : "",
                                           evento == WEBKIT_LOAD_STARTED ? CargaPagina::iniciada
                                                                         : CargaPagina::concluida);
    } catch (...) {
        // The page-load hook failed unexpectedly: the page goes on loading without it.
    }
}

// A failed load, a stopped one and one replaced by a newer navigation alike: only its start is reported.
// WebKit then sends "finished" at once, which ends this load and no other. The failure is taken as
// handled, so WebKit loads no error page of its own in the failed page's place: that would be one more
// load, of a page that is not ours, under the failed address. The view keeps the page it had.
gboolean JanelaGtk::ao_falhar_carga(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer dados) {
    static_cast<JanelaGtk*>(dados)->carga_falhou_ = true;
    // TRUE marks the failure as handled.
    return TRUE;
}

gboolean JanelaGtk::ao_pressionar(GtkWidget*, GdkEventButton* evento, gpointer dados) {
    auto* janela = static_cast<JanelaGtk*>(dados);
    if (evento->type == GDK_BUTTON_PRESS)
        janela->pressao_ = Pressao{true, evento->button, evento->x_root, evento->y_root, evento->time};
    // Only a single press is recorded; double and triple presses leave pressao_ as it was.
    return FALSE; // the page gets the press as well
}

gboolean JanelaGtk::ao_receber(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resposta,
                               gpointer dados) {
    try {
        auto* janela = static_cast<JanelaGtk*>(dados);
        auto pendente = std::make_shared<RespostaPendente>(resposta, jsc_value_get_context(valor));
        // Whichever thread answers, the delivery and the last reference to pendente go to the UI
        // thread.
        Respondedor respondedor([pendente](bool sucesso, TextoPonte json) mutable {
            // The last reference is released on the UI thread, where the WebKit objects live.
            na_thread_da_interface([pendente = std::move(pendente), texto = envelope_resposta(sucesso, json)] {
                pendente->entregar(texto);
            });
        });
        if (!jsc_value_is_string(valor)) {
            // The reply is answered by this rejection, so TRUE is returned just as on the normal
            // path.
            respondedor.rejeitar("invalid command message");
            return TRUE;
        }
        // The message is read where JavaScriptCore put its UTF-8 copy, and that copy is wiped before it goes.
        struct Limpa {
            void operator()(char* texto) const {
                limpar_texto_do_sistema(texto);
                g_free(texto);
            }
        };
        const std::unique_ptr<char, Limpa> texto(jsc_value_to_string(valor));
        janela->aplicacao_.mensagem_da_pagina(*janela, janela->origem_local_, texto ? texto.get() : "",
                                              std::move(respondedor));
    } catch (...) {
        // The call fails (a responder dropped unanswered rejects it); the page and the loop go on.
    }
    // TRUE tells WebKit that the reply is answered through resposta.
    return TRUE;
}

} // namespace casca::gtk
