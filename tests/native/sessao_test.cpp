/*
 * Tests sessao_arcanemp, which runs tasklist through a Processos interface and reads its CSV
 * output. It answers "jogo", "arcanemp" or "nada". The fixture supplies an environment with
 * SystemRoot and a Processos that returns a canned Saida and records each Execucao, so tests check
 * both the answer and how the tool was started. TasklistPreso blocks every run until it is
 * released, to show that overlapping calls share one run. A call made after that run has ended
 * starts a new one.
 */
#include "falsos_plataforma.hpp"
#include "sessao/sessao.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class Sessao : public ::testing::Test {
protected:
    falsos::Ambiente ambiente;
    falsos::Processos processos;

    // A root other than the default shows that the tool's path is built from SystemRoot.
    Sessao() { ambiente.valores["SystemRoot"] = "D:\\Win"; }

    // Stores the output and exit code for the next run, then makes exactly one call.
    std::string_view com_saida(std::string saida, int codigo = 0) {
        processos.saida = sistema::Saida{codigo, std::move(saida), "aviso"};
        return sessao::sessao_arcanemp(ambiente, processos);
    }
};

// Even empty output, which gives "nada", records exactly one run.
TEST_F(Sessao, RodaOTasklistComCsvSemCabecalhoESemJanela) {
    EXPECT_EQ(com_saida(""), "nada");
    ASSERT_EQ(processos.executadas.size(), 1u);
    const auto& execucao = processos.executadas[0];
    EXPECT_EQ(execucao.programa.string(), "D:\\Win\\System32\\tasklist.exe");
    EXPECT_EQ(execucao.argumentos, (std::vector<std::string>{"/FO", "CSV", "/NH"}));
    EXPECT_TRUE(execucao.sem_janela);
    EXPECT_TRUE(execucao.ambiente_extra.empty());
    EXPECT_EQ(execucao.limite, sessao::limite_tasklist); // a tool that hangs is ended
}

// A line giving "jogo" wins over one giving "arcanemp" in either order and regardless of letter
// case. Leading spaces before the quote are accepted. A trailing space inside the quotes, or a
// field without quotes, matches nothing. A field that is not UTF-8 is skipped and later lines
// still count.
TEST_F(Sessao, JogoVenceOndeQuerQueEsteja) {
    EXPECT_EQ(
        com_saida(
            "\"ArcaneMPLauncher.exe\",\"1\"\r\n\"explorer.exe\",\"2\"\r\n\"HOGWARTSLEGACY.EXE\",\"3\"\r\n"),
        "jogo");
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe\",\"3\"\r\n\"ArcaneMPLauncher.exe\",\"1\"\r\n"), "jogo");
    EXPECT_EQ(com_saida("  \"arcanemplauncher.exe\",\"1\"\r\n"), "arcanemp");
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe"), "jogo"); // a lone opening quote
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe \",\"3\"\r\n"), "nada");
    EXPECT_EQ(com_saida("HogwartsLegacy.exe,\"3\"\r\n"), "nada");
    EXPECT_EQ(com_saida("\"\xFF\xFE\",\"9\"\r\n\"ArcaneMPLauncher.exe\",\"1\"\r\n"), "arcanemp"); // not UTF-8
}

TEST_F(Sessao, FalhasDaoNada) {
    // A nonzero exit code gives "nada" even when the output names a matching process.
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe\",\"3\"\r\n", 1), "nada");
    processos.saida.reset(); // the tool cannot be started
    EXPECT_EQ(sessao::sessao_arcanemp(ambiente, processos), "nada");
}

// Without SystemRoot, the tool is taken from C:\Windows\System32.
TEST_F(Sessao, PastaDoWindowsPadraoQuandoSystemRootNaoExiste) {
    ambiente.valores.erase("SystemRoot");
    EXPECT_EQ(com_saida("\"HogwartsLegacy.exe\"\r\n"), "jogo");
    ASSERT_EQ(processos.executadas.size(), 1u);
    EXPECT_EQ(processos.executadas[0].programa.string(), "C:\\Windows\\System32\\tasklist.exe");
}

TEST_F(Sessao, SystemRootVazioOuRelativoNuncaRodaDaPastaAtual) {
    // Every root here is empty, relative or drive-relative. None leads to a run, and executadas
    // stays empty across all five.
    for (const char* raiz : {"", "Windows", "\\Windows", "C:Windows", ".\\"}) {
        SCOPED_TRACE(raiz);
        ambiente.valores["SystemRoot"] = raiz;
        EXPECT_EQ(com_saida("\"HogwartsLegacy.exe\"\r\n"), "nada");
    }
    EXPECT_TRUE(processos.executadas.empty());
}

// A tasklist that runs until the test lets it end, or fails with an exception then; counts the runs and the
// ones started while it was held.
class TasklistPreso : public sistema::Processos {
public:
    explicit TasklistPreso(bool lancar) : lancar_(lancar) {}

    // Counts the run, and counts it as held if soltar has not been called. It then wakes
    // esperar_uma_rodada and blocks until released. After that it either throws bad_alloc or
    // returns output containing one matching line.
    orvel::Resultado<sistema::Saida> executar(const sistema::Execucao&) const override {
        std::unique_lock trava(trava_);
        ++rodadas_;
        if (!solto_)
            ++rodadas_presas_;
        sinal_.notify_all();
        sinal_.wait(trava, [&] { return solto_; });
        if (lancar_)
            throw std::bad_alloc();
        return sistema::Saida{0, "\"HogwartsLegacy.exe\",\"3\"\r\n", ""};
    }
    // Any attempt to start a process this way gets an error.
    orvel::Vazio iniciar(const sistema::Execucao&) const override { return orvel::erro(std::string("não")); }

    // False at the safety limit.
    bool esperar_uma_rodada() const {
        std::unique_lock trava(trava_);
        // Returns false only when 60 s pass with no run begun.
        return sinal_.wait_for(trava, 60s, [&] { return rodadas_ > 0; });
    }
    // Sets solto_ under the lock and wakes every blocked run. Runs that start afterwards pass
    // straight through and are not counted as held.
    void soltar() const {
        std::lock_guard trava(trava_);
        solto_ = true;
        sinal_.notify_all();
    }
    int rodadas() const {
        std::lock_guard trava(trava_);
        return rodadas_;
    }
    int rodadas_presas() const {
        std::lock_guard trava(trava_);
        return rodadas_presas_;
    }

private:
    bool lancar_;
    // These members are mutable because executar and the other members are const, yet they must
    // update counters and wait on the condition.
    mutable std::mutex trava_;
    mutable std::condition_variable sinal_;
    mutable bool solto_ = false;
    mutable int rodadas_ = 0, rodadas_presas_ = 0;
};

// Twenty polls while one tasklist hangs start that one tool and all get its answer, the failure word when
// the run fails; once the run has ended, the next poll runs the tool again.
TEST(SessaoSobreposta, VinteChamadasUmaFerramenta) {
    falsos::Ambiente ambiente;
    ambiente.valores["SystemRoot"] = "C:\\Windows";
    // With lancar true, every waiting call is expected to get "nada" instead of the exception.
    for (const bool lancar : {false, true}) {
        SCOPED_TRACE(lancar ? "the run throws" : "the run answers");
        const std::string_view esperada = lancar ? "nada" : "jogo";
        TasklistPreso tasklist(lancar);
        std::vector<std::future<std::string_view>> respostas;
        for (int i = 0; i < 20; ++i)
            respostas.push_back(std::async(std::launch::async,
                                           [&] { return sessao::sessao_arcanemp(ambiente, tasklist, 1h); }));
        const bool rodou = tasklist.esperar_uma_rodada();
        std::this_thread::sleep_for(200ms); // the other polls arrive meanwhile
        tasklist.soltar();
        // The assert comes after soltar, so a failed wait cannot leave the twenty threads blocked;
        // their futures would then never finish.
        ASSERT_TRUE(rodou);
        for (auto& resposta : respostas) {
            ASSERT_EQ(resposta.wait_for(60s), std::future_status::ready);
            EXPECT_EQ(resposta.get(), esperada);
        }
        // Only one run began before release, so the other nineteen calls got that run's answer.
        EXPECT_EQ(tasklist.rodadas_presas(), 1);

        // Once everything is done, a new call runs the tool again, which shows the shared answer
        // is not kept afterwards.
        const int antes = tasklist.rodadas();
        EXPECT_EQ(sessao::sessao_arcanemp(ambiente, tasklist, 1h), esperada);
        EXPECT_EQ(tasklist.rodadas(), antes + 1);
    }
}

} // namespace
