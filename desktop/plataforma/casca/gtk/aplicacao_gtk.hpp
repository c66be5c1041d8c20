// The GTK 3 + WebKitGTK 4.1 application: one web context whose local scheme serves the asset table, the
// windows by label and the GLib main loop.
#pragma once

#include "casca/aplicacao_base.hpp"

#include <map>
#include <memory>
#include <string>
#include <webkit2/webkit2.h>

namespace casca::gtk {

// The local origin: pages of the asset table are served as orvel://localhost/<path>.
inline constexpr const char* esquema_local = "orvel";
inline constexpr std::string_view origem_local = "orvel://localhost";

bool endereco_local(std::string_view uri);

// Runs `trabalho` on the UI thread: at once when called there, else from the main loop.
void na_thread_da_interface(std::function<void()> trabalho);

class JanelaGtk;

class AplicacaoGtk : public AplicacaoBase {
public:
    explicit AplicacaoGtk(Partes partes);
    ~AplicacaoGtk() override;

    std::shared_ptr<Janela> janela(std::string_view rotulo) override;
    orvel::Resultado<std::shared_ptr<Janela>> criar_janela(const OpcoesJanela& opcoes) override;
    void na_interface(std::function<void()> trabalho) override;
    void sair(int codigo) override;
    int executar() override;

    // From the windows (UI thread).
    void mensagem_da_pagina(JanelaGtk& janela, bool origem_local, std::string_view texto,
                            Respondedor respondedor);
    void carga_da_pagina(JanelaGtk& janela, std::string_view url, CargaPagina carga);
    void janela_destruida(std::string rotulo);

    WebKitWebContext* contexto_web() const { return contexto_web_; }

private:
    static gboolean comecar(gpointer dados);

    WebKitWebContext* contexto_web_ = nullptr;
    std::map<std::string, std::shared_ptr<JanelaGtk>, std::less<>> janelas_;
    bool rodando_ = false;
    bool saida_pedida_ = false;
    int codigo_ = 0;
};

} // namespace casca::gtk
