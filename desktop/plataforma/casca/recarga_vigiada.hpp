// When a web view whose page's process failed is reloaded, and when the shell gives up on it.
//
// A page whose process exited is reloaded, but not without end: a process that exits again before the
// reloaded page has loaded, or the page's process failing more often than `recargas` times within `janela`,
// ends the program instead (a blank window that keeps flashing helps nobody). A page reported unresponsive
// is left alone at first, since a busy machine makes such reports too and the page may come back: it is
// reloaded only when the reports keep coming for `persistencia`, and once in that episode. An episode ends
// when a page loads, when the process exits, or when no report has come for `silencio`.
//
// Portable and clock-free: every report carries its instant, from whatever clock the caller keeps.
#pragma once

#include <chrono>
#include <deque>
#include <optional>

namespace casca {

enum class DecisaoFalha {
    nada,       // leave the page as it is
    recarregar, // reload the page
    desistir,   // the page cannot be kept alive: end the program
};

class RecargaVigiada {
public:
    using Instante = std::chrono::steady_clock::time_point;

    struct Limites {
        int recargas = 3;
        std::chrono::steady_clock::duration janela = std::chrono::minutes(2);
        std::chrono::steady_clock::duration persistencia = std::chrono::seconds(20);
        std::chrono::steady_clock::duration silencio = std::chrono::seconds(30);
    };

    RecargaVigiada() = default;
    explicit RecargaVigiada(Limites limites) : limites_(limites) {}

    // The page's process exited (for a reason a reload may mend).
    DecisaoFalha processo_saiu(Instante agora);
    // The runtime reports the page's process as unresponsive.
    DecisaoFalha sem_resposta(Instante agora);
    // A navigation of the page completed successfully.
    void pagina_carregada();

private:
    struct Episodio {
        Instante inicio;
        Instante ultimo;
        bool recarregado = false;
    };

    // A reload now, when the budget of the window allows one.
    DecisaoFalha recarga(Instante agora);

    Limites limites_;
    std::deque<Instante> recargas_; // within the last `janela`
    bool aguardando_carga_ = false; // reloaded after an exit, and not loaded since
    std::optional<Episodio> episodio_;
};

} // namespace casca
