// When the shell reloads a page whose process failed, and when it gives up: each case is a run of reports
// (the page's process exited, unresponsive, the page loaded) at given seconds, with the decision expected
// for each failure report.
#include "casca/recarga_vigiada.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using casca::DecisaoFalha;
using casca::RecargaVigiada;

// Only saiu and sem_resposta ask the watcher for a decision; carregou only calls pagina_carregada,
// and its second is never passed on.
enum class Evento { saiu, sem_resposta, carregou };

struct Passo {
    Evento evento;
    int segundo;
    // Load steps leave this at nada, and the loop never compares it for them.
    DecisaoFalha esperada = DecisaoFalha::nada; // for a failure report
};

struct Caso {
    const char* nome;
    std::vector<Passo> passos;
};

// One-letter aliases keep each step of the case table short: S is an exit, U is an unresponsive
// report and C is a finished load.
constexpr auto S = Evento::saiu;
constexpr auto U = Evento::sem_resposta;
constexpr auto C = Evento::carregou;
constexpr auto nada = DecisaoFalha::nada;
constexpr auto recarregar = DecisaoFalha::recarregar;
constexpr auto desistir = DecisaoFalha::desistir;

// Gives each decision as text, so EXPECT_STREQ shows words instead of enum integers on a mismatch;
// "?" appears only for a value outside the three enumerators.
const char* nome(DecisaoFalha decisao) {
    switch (decisao) {
    case DecisaoFalha::nada:
        return "nada";
    case DecisaoFalha::recarregar:
        return "recarregar";
    case DecisaoFalha::desistir:
        return "desistir";
    }
    return "?";
}

// Worked traces of the table: in "three reloads, then the end", reloads at 0, 1 and 2 all fall
// within 120 s, so the exit at 3 gets desistir. In "reports that stopped", the gap from 15 to 50
// is 35 s, more than 30 s, so a new episode starts at 50 and reaches 20 s at 70. In the last case,
// reloads at 20, 41 and 62 lie within 120 s of 83, so the fourth is refused.
TEST(RecargaVigiada, DecisoesPorSequenciaDeRelatos) {
    // Limits: 3 reloads within 2 minutes; unresponsive for 20 s; an episode ends after 30 s of silence.
    const Caso casos[] = {
        {"the process exits now and then, the page loading between: reloaded every time",
         {{S, 0, recarregar},
          {C, 1},
          {S, 200, recarregar},
          {C, 201},
          {S, 400, recarregar},
          {C, 401},
          {S, 600, recarregar},
          {C, 601},
          {S, 800, recarregar}}},
        {"the process exits after every load: three reloads, then the end",
         {{S, 0, recarregar},
          {C, 0},
          {S, 1, recarregar},
          {C, 1},
          {S, 2, recarregar},
          {C, 2},
          {S, 3, desistir}}},
        {"reloads older than the window no longer count",
         {{S, 0, recarregar},
          {C, 0},
          {S, 1, recarregar},
          {C, 1},
          {S, 2, recarregar},
          {C, 2},
          {S, 122, recarregar}}},
        {"the process exits again before the reloaded page has loaded",
         {{S, 0, recarregar}, {S, 1, desistir}}},
        {"one unresponsive report changes nothing", {{U, 0, nada}}},
        {"reports that persist: one reload in the episode, another only in the next",
         {{U, 0, nada},
          {U, 5, nada},
          {U, 10, nada},
          {U, 15, nada},
          {U, 20, recarregar},
          {U, 25, nada},
          {U, 30, nada},
          {U, 55, nada},
          {U, 80, nada},
          {C, 81},
          {U, 82, nada},
          {U, 101, nada},
          {U, 102, recarregar}}},
        {"reports that stopped for a while begin a new episode",
         {{U, 0, nada}, {U, 15, nada}, {U, 50, nada}, {U, 65, nada}, {U, 70, recarregar}}},
        {"an exit ends the episode of a hung page",
         {{U, 0, nada},
          {U, 15, nada},
          {S, 16, recarregar},
          {U, 17, nada},
          {U, 30, nada},
          {U, 37, recarregar}}},
        {"the hung process going after its reload is no failed reload",
         {{U, 0, nada}, {U, 20, recarregar}, {S, 21, recarregar}}},
        {"reloads of a hung page count in the window too",
         {{U, 0, nada},
          {U, 20, recarregar},
          {C, 20},
          {U, 21, nada},
          {U, 41, recarregar},
          {C, 41},
          {U, 42, nada},
          {U, 62, recarregar},
          {C, 62},
          {U, 63, nada},
          {U, 83, desistir}}},
    };
    // Every case gets a new RecargaVigiada, so reload counts and episodes never carry over from
    // one case to the next.
    for (const Caso& caso : casos) {
        // Adds the case's name to every failure reported inside this iteration.
        SCOPED_TRACE(caso.nome);
        RecargaVigiada vigia;
        // A value-initialized Instante is the clock's epoch; each step's time is that epoch plus
        // its seconds.
        const RecargaVigiada::Instante zero{};
        for (const Passo& passo : caso.passos) {
            const auto agora = zero + std::chrono::seconds(passo.segundo);
            // A finished load gives no decision, so the loop moves to the next step without
            // checking anything.
            if (passo.evento == C) {
                vigia.pagina_carregada();
                continue;
            }
            // Exits go to processo_saiu and unresponsive reports go to sem_resposta, both at the
            // step's time.
            const DecisaoFalha decisao =
                passo.evento == S ? vigia.processo_saiu(agora) : vigia.sem_resposta(agora);
            // Naming the report kind and its second makes a failing step findable inside a long
            // case.
            EXPECT_STREQ(nome(decisao), nome(passo.esperada))
                << (passo.evento == S ? "exit" : "unresponsive") << " at " << passo.segundo << " s";
        }
    }
}

} // namespace
