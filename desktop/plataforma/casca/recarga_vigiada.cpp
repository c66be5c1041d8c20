/*
 * Counts reloads within a sliding window and tracks unresponsiveness episodes. processo_saiu and
 * sem_resposta draw on the same reload budget, and pagina_carregada clears both the exit guard and
 * the episode.
 */
#include "casca/recarga_vigiada.hpp"

namespace casca {

DecisaoFalha RecargaVigiada::recarga(Instante agora) {
    // Drops reloads at least janela old. With the defaults, three reloads within two minutes make
    // the fourth request desistir.
    while (!recargas_.empty() && agora - recargas_.front() >= limites_.janela)
        recargas_.pop_front();
    if (static_cast<int>(recargas_.size()) >= limites_.recargas)
        return DecisaoFalha::desistir;
    recargas_.push_back(agora);
    return DecisaoFalha::recarregar;
}

DecisaoFalha RecargaVigiada::processo_saiu(Instante agora) {
    episodio_.reset(); // that process is gone, hung or not
    if (aguardando_carga_)
        return DecisaoFalha::desistir; // the reload itself could not bring the page back
    const DecisaoFalha decisao = recarga(agora);
    aguardando_carga_ = decisao == DecisaoFalha::recarregar;
    return decisao;
}

DecisaoFalha RecargaVigiada::sem_resposta(Instante agora) {
    // A first report, or one after silence of at least silencio, opens a new episode and asks for
    // nothing.
    if (!episodio_ || agora - episodio_->ultimo >= limites_.silencio) {
        episodio_ = Episodio{.inicio = agora, .ultimo = agora};
        return DecisaoFalha::nada;
    }
    episodio_->ultimo = agora;
    // With reports every 5 s from t=0, at t=20 s the episode has lasted persistencia and one
    // reload is asked. Later reports in that episode give nada.
    if (episodio_->recarregado || agora - episodio_->inicio < limites_.persistencia)
        return DecisaoFalha::nada;
    episodio_->recarregado = true;
    return recarga(agora);
}

void RecargaVigiada::pagina_carregada() {
    aguardando_carga_ = false;
    episodio_.reset();
}

} // namespace casca
