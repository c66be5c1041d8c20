// A GTK window holding one WebKit web view: the page's global object, its message channel and the window
// operations.
#pragma once

#include "casca/aplicacao.hpp"
#include "casca/janela.hpp"

#include <memory>
#include <string>
#include <webkit2/webkit2.h>

namespace casca::gtk {

class AplicacaoGtk;

class JanelaGtk : public Janela {
    struct Chave {};

public:
    JanelaGtk(Chave, AplicacaoGtk& aplicacao, std::string rotulo);
    static orvel::Resultado<std::shared_ptr<JanelaGtk>> criar(AplicacaoGtk& aplicacao,
                                                              const OpcoesJanela& opcoes);
    ~JanelaGtk() override;
    JanelaGtk(const JanelaGtk&) = delete;
    JanelaGtk& operator=(const JanelaGtk&) = delete;

    const std::string& rotulo() const override { return rotulo_; }
    orvel::Resultado<std::optional<Monitor>> monitor_atual() override;
    orvel::Resultado<std::optional<Monitor>> monitor_primario() override;
    orvel::Vazio definir_tamanho(double largura, double altura) override;
    orvel::Vazio centralizar() override;
    orvel::Vazio mostrar() override;
    orvel::Vazio desminimizar() override;
    orvel::Vazio focar() override;
    orvel::Vazio minimizar() override;
    orvel::Vazio fechar() override;
    orvel::Vazio destruir() override;
    orvel::Vazio iniciar_arraste() override;
    orvel::Resultado<bool> visivel() override;
    orvel::Resultado<Posicao> posicao_externa() override;
    orvel::Resultado<Tamanho> tamanho_externo() override;

    WebKitWebView* vista() const { return vista_; }

private:
    orvel::Vazio viva() const;
    GdkWindow* janela_gdk();
    void soltar(); // the GTK objects are gone: forget them

    static void ao_destruir(GtkWidget*, gpointer dados);
    static void ao_mudar_carga(WebKitWebView*, WebKitLoadEvent evento, gpointer dados);
    static gboolean ao_falhar_carga(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer dados);
    static gboolean ao_pressionar(GtkWidget*, GdkEventButton* evento, gpointer dados);
    static gboolean ao_receber(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resposta,
                               gpointer dados);

    AplicacaoGtk& aplicacao_;
    std::string rotulo_;
    GtkWindow* janela_ = nullptr; // owned by GTK; null once destroyed
    WebKitWebView* vista_ = nullptr;
    WebKitUserContentManager* conteudo_ = nullptr; // our reference
    bool redimensionavel_ = true;
    int largura_ = 0; // logical size last asked for
    int altura_ = 0;
    bool origem_local_ = false; // the page shown now came from the asset table
    bool carga_falhou_ = false; // the load under way failed (or was stopped or replaced): no page loaded

    struct Pressao {
        bool valida = false;
        guint botao = 0;
        double x = 0, y = 0; // root coordinates
        guint32 tempo = 0;
    } pressao_;
};

} // namespace casca::gtk
