// The setup's installer run and its command table, with fake packages: one that exits 0, one that exits 2,
// one that hangs until released, one that cannot start, and one that installs the launcher.
#include "falsos_plataforma.hpp"
#include "setup/comandos.hpp"
#include "setup/instalacao.hpp"
#include "setup/localizar.hpp"

#include <condition_variable>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

using falsos::ler;

// What the fake package saw of itself while it "ran".
struct Visto {
    // The program path as the runner received it. Its file name and parent folder show where the
    // setup wrote the package.
    std::filesystem::path programa;
    std::vector<std::string> argumentos;
    bool sem_janela = false;
    std::string conteudo;
    // Permission bits of the package's folder and of the package file, masked with 07777. Each
    // stays 0 when stat fails.
    unsigned modo_pasta = 0;
    unsigned modo_arquivo = 0;
};

// A process runner whose package behaves as the test says: `comportamento` gets the run and answers an
// exit code, or nothing when the package "cannot be started".
struct PacoteFalso : falsos::Processos {
    // By default the package exits 0 but installs nothing. The failure test shows this still
    // yields "erro_instalar".
    std::function<std::optional<int>(const sistema::Execucao&)> comportamento = [](auto&) {
        return 0;
    };
    // Mutable because executar is const. Pushes happen under trava, since one test calls executar
    // from a second thread.
    mutable std::vector<Visto> vistos;

    orvel::Resultado<sistema::Saida> executar(const sistema::Execucao& execucao) const override {
        // The content is read while the run is in progress, before comportamento is called,
        // because the setup deletes the file once the run ends. conteudo therefore holds what was
        // actually on disk.
        Visto visto{execucao.programa, execucao.argumentos, execucao.sem_janela, ler(execucao.programa)};
        struct stat info {};
        // Mode of the folder that holds the package, so a test can check that it is private to the
        // user.
        if (::stat(execucao.programa.parent_path().c_str(), &info) == 0)
            visto.modo_pasta = info.st_mode & 07777;
        if (::stat(execucao.programa.c_str(), &info) == 0)
            visto.modo_arquivo = info.st_mode & 07777;
        {
            std::lock_guard bloqueio(trava);
            vistos.push_back(visto);
        }
        auto codigo = comportamento(execucao);
        // An empty answer becomes an error instead of an exit code. The runner was still called,
        // so the run is recorded in vistos.
        if (!codigo)
            return orvel::erro(std::string("não iniciou"));
        return sistema::Saida{.codigo = *codigo};
    }
};

// A gate the hanging package waits on until the test opens it.
struct Portao {
    std::mutex trava;
    std::condition_variable cv;
    bool aberto = false;
    bool chegou = false;

    // chegou is set and announced before blocking, so aguardar_chegada learns that the package is
    // mid-run. The predicate also covers an abrir that came before this wait.
    void esperar() {
        std::unique_lock bloqueio(trava);
        chegou = true;
        cv.notify_all();
        cv.wait(bloqueio, [&] { return aberto; });
    }
    void aguardar_chegada() {
        std::unique_lock bloqueio(trava);
        // An ASSERT failure here only returns from this helper. The caller then goes on with the
        // test already marked as failed.
        ASSERT_TRUE(cv.wait_for(bloqueio, 30s, [&] { return chegou; }));
    }
    void abrir() {
        std::lock_guard bloqueio(trava);
        aberto = true;
        cv.notify_all();
    }
};

// Built with an explicit length of 5 so the embedded zero byte is kept. Comparing conteudo with
// this whole string proves the written file matches byte for byte.
const std::string bytes_do_pacote = std::string("MZ\x90\0\x03", 5) + std::string(200'000, 'x') + "fim";

class Instalacao : public ::testing::Test {
protected:
    falsos::PastaTemporaria pasta;
    falsos::Registro registro;
    falsos::Ambiente ambiente;
    PacoteFalso pacote;
    // Held by shared_ptr so ComandosSetup can hand this same record to the managed state. Direct
    // calls and commands then see the same fase.
    std::shared_ptr<casca::Guardado<setup::Estado>> estado =
        std::make_shared<casca::Guardado<setup::Estado>>();
    std::shared_ptr<setup::Contexto> contexto;

    void SetUp() override {
        // The tests expect this folder to be empty again after every run.
        pasta.pasta("tmp");
        // localizar_launcher reads registro and ambiente. With no registry entry, it looks under
        // this folder, which is where instalar_o_launcher writes.
        ambiente.valores["LOCALAPPDATA"] = (pasta / "local").string();
        contexto = std::make_shared<setup::Contexto>(setup::Contexto{
            .pacote = std::span(reinterpret_cast<const unsigned char*>(bytes_do_pacote.data()),
                                bytes_do_pacote.size()),
            .pasta_temporaria = [this] { return pasta / "tmp"; },
            .id_processo = 4242,
            .processos = &pacote,
            .localizar = [this] { return setup::localizar_launcher(registro, ambiente); },
        });
    }

    // What the installed package leaves behind.
    std::optional<int> instalar_o_launcher() {
        // Creates the executable at the default path that localizar finds. "Pronto" depends on
        // this file existing after the run.
        pasta.arquivo("local/Orvel-RP-Launcher/orvel-rp-launcher.exe", "MZ");
        return 0;
    }

    std::string executar() { return setup::executar_instalador_embutido(*estado, *contexto); }
    // An empty fase means the record is idle. "instalando" marks a run in progress.
    std::optional<std::string> fase() { return estado->copiar().fase; }
    bool tmp_vazia() { return std::filesystem::is_empty(pasta / "tmp"); }
};

TEST_F(Instalacao, PacoteQueInstalaDaPronto) {
    pacote.comportamento = [&](auto&) {
        return instalar_o_launcher();
    };
    EXPECT_EQ(executar(), "pronto");

    ASSERT_EQ(pacote.vistos.size(), 1u);
    const auto& visto = pacote.vistos[0];
    EXPECT_EQ(visto.argumentos, std::vector<std::string>{"/S"});
    EXPECT_TRUE(visto.sem_janela);
    EXPECT_EQ(visto.conteudo, bytes_do_pacote);
    // The name carries id_processo, 4242 here, so the name repeats within one process.
    EXPECT_EQ(visto.programa.filename(), "Orvel-RP-Launcher-setup-4242.exe");
    // A fresh folder of its own under the temporary folder, open to this user alone.
    EXPECT_EQ(visto.programa.parent_path().parent_path(), pasta / "tmp");
    // The folder must be exactly 0700. For the file, only the group and other bits are checked,
    // and they must all be zero.
    EXPECT_EQ(visto.modo_pasta, 0700u);
    EXPECT_EQ(visto.modo_arquivo & 0077u, 0u);
    // The package and its folder are gone, and the record is idle again.
    EXPECT_TRUE(tmp_vazia());
    EXPECT_EQ(fase(), std::nullopt);
}

TEST_F(Instalacao, FalhasDoPacoteDaoErroInstalarEApagamOArquivo) {
    struct Caso {
        const char* nome;
        std::function<std::optional<int>(const sistema::Execucao&)> comportamento;
    };
    const Caso casos[] = {
        {"sai com 2",
         [&](auto&) {
             return 2;
         }},
        {"não inicia",
         [&](auto&) {
             return std::nullopt;
         }},
        {"sai com 0 sem instalar",
         [&](auto&) {
             return 0;
         }},
        {"instala mas sai com 1",
         [&](auto&) {
             // instalar_o_launcher returns 0, so the package exits with 1. The launcher is
             // installed, yet the nonzero exit still gives "erro_instalar".
             return instalar_o_launcher().value() + 1;
         }},
    };
    for (const auto& caso : casos) {
        pacote.comportamento = caso.comportamento;
        EXPECT_EQ(executar(), "erro_instalar") << caso.nome;
        EXPECT_TRUE(tmp_vazia()) << caso.nome;
        EXPECT_EQ(fase(), std::nullopt) << caso.nome;
        // Removes any installed launcher so the next case starts without one.
        std::filesystem::remove_all(pasta / "local");
    }
    // Four runs, one per case, including "não inicia". Setup reached the runner each time.
    EXPECT_EQ(pacote.vistos.size(), 4u);
}

TEST_F(Instalacao, SaiComZeroComEntradaQuebradaMasLauncherNaPastaPadrao) {
    // The uninstall entry's DisplayIcon points to a file that does not exist. "Pronto" shows
    // localizar still finds the launcher in the default folder.
    registro.por(sistema::RaizRegistro::usuario_atual, std::string(setup::chave_desinstalacao), "DisplayIcon",
                 "\"" + (pasta / "sumiu" / "orvel-rp-launcher.exe").string() + "\"");
    pacote.comportamento = [&](auto&) {
        return instalar_o_launcher();
    };
    EXPECT_EQ(executar(), "pronto");
}

TEST_F(Instalacao, PastaTemporariaSemEscritaDaErroSemExecutar) {
    // A temporary folder that does not exist makes the run fail with "erro" before the package is
    // ever started.
    contexto->pasta_temporaria = [this] {
        return pasta / "nao-existe";
    };
    EXPECT_EQ(executar(), "erro");
    EXPECT_TRUE(pacote.vistos.empty());
    EXPECT_EQ(fase(), std::nullopt);
}

TEST_F(Instalacao, SegundaInstalacaoNoMesmoProcessoUsaOMesmoNome) {
    pacote.comportamento = [&](auto&) {
        return instalar_o_launcher();
    };
    EXPECT_EQ(executar(), "pronto");
    EXPECT_EQ(executar(), "pronto");
    ASSERT_EQ(pacote.vistos.size(), 2u);
    // Same name both times, because id_processo is unchanged and the first run removed its file.
    EXPECT_EQ(pacote.vistos[0].programa.filename(), pacote.vistos[1].programa.filename());
    EXPECT_TRUE(tmp_vazia());
}

TEST_F(Instalacao, PacotePresoDeixaAFaseInstalandoERecusaOSegundo) {
    Portao portao;
    pacote.comportamento = [&](auto&) {
        portao.esperar();
        return instalar_o_launcher();
    };
    // Runs on another thread so the test can act while the package is held at the gate.
    auto primeiro = std::async(std::launch::async, [&] { return executar(); });
    portao.aguardar_chegada();

    EXPECT_EQ(fase(), "instalando");
    // A run that overlaps the first is refused with "ocupado" and never reaches the runner, which
    // the single entry in vistos confirms.
    EXPECT_EQ(executar(), "ocupado");
    EXPECT_EQ(fase(), "instalando"); // the refusal changed nothing
    EXPECT_FALSE(tmp_vazia());       // the running package's file is still there

    portao.abrir();
    EXPECT_EQ(primeiro.get(), "pronto");
    EXPECT_EQ(fase(), std::nullopt);
    EXPECT_TRUE(tmp_vazia());
    EXPECT_EQ(pacote.vistos.size(), 1u);
}

// The command table, as the page reaches it through the shell.
class ComandosSetup : public Instalacao {
protected:
    std::shared_ptr<casca::EstadoGerenciado> gerenciado = std::make_shared<casca::EstadoGerenciado>();

    void SetUp() override {
        Instalacao::SetUp();
        // Both records are registered, so the commands can find the state and the context through
        // the call's estado.
        gerenciado->gerenciar(estado);
        gerenciado->gerenciar(contexto);
    }

    struct Resposta {
        std::promise<std::pair<bool, std::string>> promessa;
        std::future<std::pair<bool, std::string>> futuro = promessa.get_future();
    };

    // Sends one call; the answer arrives in the returned record (now or from a task).
    std::shared_ptr<Resposta> chamar(const std::string& comando, bool* tratado = nullptr) {
        auto resposta = std::make_shared<Resposta>();
        casca::Chamada chamada{
            .comando = comando,
            .argumentos = nlohmann::json::object(),
            .estado = gerenciado,
            .respondedor = casca::Respondedor([resposta](bool sucesso, casca::TextoPonte json) {
                // The respondedor fulfils the promise, either during despachar_comando_instalador
                // or later from a task.
                resposta->promessa.set_value({sucesso, std::string(json)});
            }),
        };
        // True only when the name is in the installer's command table.
        const bool conhecido = setup::despachar_comando_instalador(chamada);
        if (tratado)
            *tratado = conhecido;
        return resposta;
    }
    std::pair<bool, std::string> resposta(const std::string& comando) {
        auto r = chamar(comando);
        // A bounded wait. If no answer came, the expectation fails and get() then blocks.
        EXPECT_EQ(r->futuro.wait_for(30s), std::future_status::ready) << comando;
        return r->futuro.get();
    }
};

TEST_F(ComandosSetup, EstadoProgressoEAbrirSemLauncher) {
    EXPECT_EQ(resposta("estado_instalador"), std::pair(true, std::string(R"({"instalado":false})")));
    EXPECT_EQ(resposta("progresso_instalador"), std::pair(true, std::string(R"({"fase":""})")));
    // With no launcher found, the call still succeeds and answers false. No process is started.
    EXPECT_EQ(resposta("abrir_launcher"), std::pair(true, std::string("false")));
    EXPECT_TRUE(pacote.iniciadas.empty());
}

TEST_F(ComandosSetup, AbrirLauncherIniciaOLocalizadoSemArgumentos) {
    instalar_o_launcher();
    EXPECT_EQ(resposta("estado_instalador"), std::pair(true, std::string(R"({"instalado":true})")));
    EXPECT_EQ(resposta("abrir_launcher"), std::pair(true, std::string("true")));
    ASSERT_EQ(pacote.iniciadas.size(), 1u);
    EXPECT_EQ(pacote.iniciadas[0].programa, pasta / "local" / "Orvel-RP-Launcher" / "orvel-rp-launcher.exe");
    EXPECT_TRUE(pacote.iniciadas[0].argumentos.empty());
    EXPECT_EQ(pacote.iniciadas[0].pasta, std::nullopt);
    EXPECT_TRUE(pacote.iniciadas[0].sem_janela);

    // Makes the next start fail. The command still succeeds but answers false.
    pacote.iniciar_falha = true;
    EXPECT_EQ(resposta("abrir_launcher"), std::pair(true, std::string("false")));
}

TEST_F(ComandosSetup, NomeForaDaTabelaFicaParaACasca) {
    bool tratado = true;
    chamar("instalar_arcanemp", &tratado);
    EXPECT_FALSE(tratado);
    chamar("progresso_instalador", &tratado);
    EXPECT_TRUE(tratado);
}

TEST_F(ComandosSetup, InstalarLauncherSobrepostoRespondeOcupado) {
    Portao portao;
    pacote.comportamento = [&](auto&) {
        portao.esperar();
        return instalar_o_launcher();
    };
    auto primeiro = chamar("instalar_launcher");
    portao.aguardar_chegada();
    EXPECT_EQ(resposta("progresso_instalador"), std::pair(true, std::string(R"({"fase":"instalando"})")));
    // The overlapping call is answered at once with "ocupado", while the first call is still
    // waiting at the gate.
    EXPECT_EQ(resposta("instalar_launcher"), std::pair(true, std::string(R"("ocupado")")));
    EXPECT_EQ(primeiro->futuro.wait_for(0s), std::future_status::timeout);

    portao.abrir();
    ASSERT_EQ(primeiro->futuro.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(primeiro->futuro.get(), std::pair(true, std::string(R"("pronto")")));
    EXPECT_EQ(resposta("progresso_instalador"), std::pair(true, std::string(R"({"fase":""})")));
    EXPECT_TRUE(tmp_vazia());
}

TEST_F(ComandosSetup, InstalarLauncherComPacoteQueSaiCom2) {
    pacote.comportamento = [](auto&) {
        return 2;
    };
    EXPECT_EQ(resposta("instalar_launcher"), std::pair(true, std::string(R"("erro_instalar")")));
    EXPECT_TRUE(tmp_vazia());
}

TEST_F(ComandosSetup, SemORegistroGerenciadoARecusaEDaCasca) {
    // A fresh EstadoGerenciado with nothing registered. chamar passes it in, so the refusal comes
    // from the shell's lookup, not from the installer.
    gerenciado = std::make_shared<casca::EstadoGerenciado>();
    const auto [sucesso, json] = resposta("progresso_instalador");
    EXPECT_FALSE(sucesso);
    EXPECT_NE(json.find("state not managed"), std::string::npos);
}

// The same run with real processes: the package is a shell script written into the private folder and
// started by the system's process runner with "/S".
class PacoteDeVerdade : public ::testing::Test {
protected:
    falsos::PastaTemporaria pasta;
    falsos::Registro registro;
    falsos::Ambiente ambiente;
    casca::Guardado<setup::Estado> estado;
    // Owns the bytes that contexto.pacote points into. It must outlive each call to executar.
    std::string script;
    setup::Contexto contexto;

    void SetUp() override {
        pasta.pasta("tmp");
        ambiente.valores["LOCALAPPDATA"] = (pasta / "local").string();
        contexto = setup::Contexto{
            .pasta_temporaria = [this] { return pasta / "tmp"; },
            .id_processo = 77,
            .processos = &sistema::processos_do_sistema(),
            .localizar = [this] { return setup::localizar_launcher(registro, ambiente); },
        };
    }
    std::string executar(const std::string& corpo) {
        script = "#!/bin/sh\n" + corpo;
        // The span is re-pointed on every call, because assigning script may move its data.
        contexto.pacote = std::span(reinterpret_cast<const unsigned char*>(script.data()), script.size());
        return setup::executar_instalador_embutido(estado, contexto);
    }
    std::string instala() const {
        const auto exe = pasta / "local" / "Orvel-RP-Launcher" / "orvel-rp-launcher.exe";
        // The script exits 3 unless its first argument is /S. A "pronto" result therefore proves
        // that the setup passed /S.
        return "[ \"$1\" = /S ] || exit 3\nmkdir -p '" + exe.parent_path().string() + "' && : > '" +
               exe.string() + "'\n";
    }
};

TEST_F(PacoteDeVerdade, SaiCom2OuInstala) {
    EXPECT_EQ(executar("exit 2\n"), "erro_instalar");
    EXPECT_TRUE(std::filesystem::is_empty(pasta / "tmp"));
    EXPECT_EQ(executar(instala()), "pronto");
    EXPECT_TRUE(std::filesystem::is_empty(pasta / "tmp"));
}

TEST_F(PacoteDeVerdade, PresoAteSerSoltoERecusaOSegundo) {
    const auto solta = pasta / "solta";
    auto primeiro = std::async(std::launch::async, [&] {
        // The script polls every 20 ms until the file solta exists, then installs.
        return executar("while [ ! -e '" + solta.string() + "' ]; do sleep 0.02; done\n" + instala());
    });
    // Polls for at most 3000 × 10 ms = 30 s until the run shows "instalando".
    for (int i = 0; i < 3000 && estado.copiar().fase != std::optional<std::string>("instalando"); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(estado.copiar().fase, "instalando");
    EXPECT_EQ(setup::executar_instalador_embutido(estado, contexto), "ocupado");
    // Creating the file releases the waiting script.
    std::ofstream(solta) << "";
    EXPECT_EQ(primeiro.get(), "pronto");
    EXPECT_EQ(estado.copiar().fase, std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(pasta / "tmp"));
}

} // namespace
