// The setup program's log file and its fatal-error hook.
#include "falsos_plataforma.hpp"
#include "setup/log.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono;

using falsos::ler;

// A system_clock instant that many seconds from the epoch; negative counts lie before it.
system_clock::time_point em(long long segundos) {
    return system_clock::time_point(seconds(segundos));
}

// Points the system's temporary folder at `pasta` while it lives.
class TemporariaEm {
public:
    // Saves the current TMPDIR so the destructor can put it back. setenv overwrites any existing
    // value.
    explicit TemporariaEm(const std::filesystem::path& pasta) {
        if (const char* valor = std::getenv("TMPDIR"))
            antes_ = valor;
        ::setenv("TMPDIR", pasta.c_str(), 1);
    }
    // Restores the saved value, or removes TMPDIR if there was none, so later tests see the
    // environment as it was.
    ~TemporariaEm() {
        if (antes_)
            ::setenv("TMPDIR", antes_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Copies are forbidden because each copy would restore TMPDIR again in its destructor.
    TemporariaEm(const TemporariaEm&) = delete;
    TemporariaEm& operator=(const TemporariaEm&) = delete;

private:
    std::optional<std::string> antes_;
};

TEST(SetupLog, LinhasExatasAcrescentadasSemTruncar) {
    falsos::PastaTemporaria pasta;
    // The existing line must still come first afterwards, so each write appends and never
    // truncates.
    pasta.arquivo("orvel-rp-setup.log", "[1] de uma execução anterior\n");

    // Stamps are whole seconds: 1700000000 s plus 999 ms is written as [1700000000], with the
    // fraction dropped.
    setup::registrar_log_em(pasta.caminho(), setup::mensagem_inicio("0.4.8", 4738746),
                            em(1700000000) + milliseconds(999));
    setup::registrar_log_em(pasta.caminho(),
                            setup::mensagem_pagina_carregada("http://ipc.localhost/instalador.html"),
                            em(1700000001));
    // A message containing a newline is written after a single stamp, so its second line has none.
    setup::registrar_log_em(pasta.caminho(), "pânico: a.cpp:1:2\nsegunda linha", em(1700000002));
    // The expected text shows a time 5 s before the epoch stamped as [0].
    setup::registrar_log_em(pasta.caminho(), setup::mensagem_erro_abrir("sem janela"), em(-5));

    EXPECT_EQ(ler(pasta / "orvel-rp-setup.log"),
              "[1] de uma execução anterior\n"
              "[1700000000] iniciando o instalador 0.4.8 (NSIS embutido: 4738746 bytes)\n"
              "[1700000001] página carregada: http://ipc.localhost/instalador.html\n"
              "[1700000002] pânico: a.cpp:1:2\nsegunda linha\n"
              "[0] erro ao abrir: sem janela\n");
}

TEST(SetupLog, MensagensDoInicioEDaJanela) {
    EXPECT_EQ(setup::mensagem_erro_capacidade("x"), "ERRO na capability do instalador: x");
    EXPECT_EQ(setup::mensagem_erro_janela("y"), "ERRO ao criar a janela do instalador: y");
    // Each value is optional and printed in its own form: the bool as true, the position as signed
    // numbers (-8, 40), the size as 1520x960.
    EXPECT_EQ(setup::mensagem_janela_pronta(true, setup::Posicao{-8, 40}, setup::Tamanho{1520, 960}),
              "janela pronta: visível true, posição (-8, 40), tamanho 1520x960");
    EXPECT_EQ(setup::mensagem_janela_pronta(std::nullopt, std::nullopt, std::nullopt),
              "janela pronta: visível ausente, posição ausente, tamanho ausente");
}

TEST(SetupLog, PastaSemEscritaNaoAtrapalha) {
    falsos::PastaTemporaria pasta;
    // A folder that does not exist cannot hold the log: the line is lost and nothing is reported.
    setup::registrar_log_em(pasta / "nao-existe", "perdida", system_clock::now());
    // The write does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(pasta / "nao-existe"));
}

TEST(SetupLog, VaiParaAPastaTemporariaDoUsuario) {
    falsos::PastaTemporaria pasta;
    TemporariaEm temporaria(pasta.caminho());
    // With no folder given, the line goes to orvel-rp-setup.log in the temporary folder. The stamp
    // is the current time, so only the brackets and the end are checked.
    setup::registrar_log("olá");
    const auto texto = ler(pasta / "orvel-rp-setup.log");
    EXPECT_TRUE(texto.starts_with("[")) << texto;
    EXPECT_TRUE(texto.ends_with("] olá\n")) << texto;
}

TEST(SetupLogDeathTest, FalhaFatalRegistraOPanicoAntesDeAbortar) {
    falsos::PastaTemporaria pasta;
    TemporariaEm temporaria(pasta.caminho());
    // The block runs in a child process, and the empty pattern accepts any error output. The log
    // the child leaves in the shared folder is read afterwards by the parent.
    EXPECT_DEATH(
        {
            setup::instalar_gancho_panico();
            setup::falha_fatal("invariante quebrada");
        },
        "");
    // Read only after the child has ended, so everything it wrote before aborting is in the file.
    const auto texto = ler(pasta / "orvel-rp-setup.log");
    EXPECT_NE(texto.find("] pânico: "), std::string::npos) << texto;
    // The panic line names this test file, where falha_fatal was called.
    EXPECT_NE(texto.find("setup_log_test.cpp:"), std::string::npos) << texto;
    EXPECT_TRUE(texto.ends_with("\ninvariante quebrada\n")) << texto;
}

TEST(SetupLogDeathTest, ExcecaoEscapandoDeOutroFioTambemERegistrada) {
    falsos::PastaTemporaria pasta;
    TemporariaEm temporaria(pasta.caminho());
    EXPECT_DEATH(
        {
            setup::instalar_gancho_panico();
            std::thread([] { throw std::runtime_error("falhou no pool"); }).join();
        },
        "");
    const auto texto = ler(pasta / "orvel-rp-setup.log");
    EXPECT_NE(texto.find("] pânico: "), std::string::npos) << texto;
    EXPECT_TRUE(texto.ends_with("\nfalhou no pool\n")) << texto;
}

} // namespace
