// The process runner on Linux (posix_spawn, both pipes read through poll).
#include "sistema/processos.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Blocks larger than this many bytes are refused with std::bad_alloc while it is not 0.
std::atomic<std::size_t> recusar_acima{0};

[[gnu::noinline]] void* tomar(std::size_t tamanho) {
    const std::size_t limite = recusar_acima.load();
    return limite != 0 && tamanho > limite ? nullptr : std::malloc(tamanho ? tamanho : 1);
}
[[gnu::noinline]] void devolver(void* bloco) {
    std::free(bloco);
}

} // namespace

void* operator new(std::size_t tamanho) {
    if (void* bloco = tomar(tamanho))
        return bloco;
    throw std::bad_alloc();
}
void* operator new[](std::size_t tamanho) {
    return operator new(tamanho);
}
void operator delete(void* bloco) noexcept {
    devolver(bloco);
}
void operator delete[](void* bloco) noexcept {
    devolver(bloco);
}
void operator delete(void* bloco, std::size_t) noexcept {
    devolver(bloco);
}
void operator delete[](void* bloco, std::size_t) noexcept {
    devolver(bloco);
}

namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;
using sistema::Execucao;
using sistema::processos_do_sistema;

Execucao sh(std::string roteiro) {
    Execucao e;
    e.programa = "/bin/sh";
    e.argumentos = {"-c", std::move(roteiro)};
    return e;
}

class PastaTemporaria {
public:
    PastaTemporaria() {
        std::random_device r;
        caminho_ = fs::temp_directory_path() / ("orvel-processos-" + std::to_string(r()));
        fs::create_directories(caminho_);
    }
    ~PastaTemporaria() {
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    const fs::path& operator*() const { return caminho_; }

private:
    fs::path caminho_;
};

// Waits for a file that another process writes; the limit is only a safety net against a hang.
bool aguardar_arquivo(const fs::path& p) {
    for (int i = 0; i < 600; ++i) {
        if (fs::exists(p))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

pid_t ler_pid(const fs::path& arquivo) {
    pid_t pid = 0;
    std::ifstream(arquivo) >> pid;
    return pid;
}

// Whether a process has ended: no such process, or a zombie that its new parent has not collected (the
// first process of a container may never collect orphans).
bool terminou(pid_t pid) {
    if (::kill(pid, 0) == -1 && errno == ESRCH)
        return true;
    std::string estado;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), estado);
    const auto fecha = estado.rfind(')');
    return fecha != std::string::npos && fecha + 2 < estado.size() &&
           (estado[fecha + 2] == 'Z' || estado[fecha + 2] == 'X');
}

// SIGKILL reaches a process a moment after kill returns: waits for its end, at most a safety net's time.
bool aguardar_fim(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        if (terminou(pid))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A child that fills standard error before it writes a byte to standard output blocks forever unless both
// pipes are read at the same time.
TEST(ProcessosLinux, AmbasAsSaidasGrandesSemTravar) {
    auto r = processos_do_sistema().executar(
        sh("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' s; "
           "i=0; while [ $i -lt 2000 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done"));
    ASSERT_TRUE(r) << r.erro();
    EXPECT_EQ(r->codigo, 0);
    ASSERT_GE(r->erros.size(), 3000000u);
    ASSERT_GE(r->saida.size(), 2000000u);
    EXPECT_EQ(r->erros.substr(0, 3000005), std::string(3000000, 'e') + "err0\n");
    EXPECT_EQ(r->saida.substr(0, 2000005), std::string(2000000, 's') + "out0\n");
    EXPECT_NE(r->saida.find("out1999\n"), std::string::npos);
    EXPECT_NE(r->erros.find("err1999\n"), std::string::npos);
    EXPECT_EQ(r->saida.find("err"), std::string::npos);
}

TEST(ProcessosLinux, CodigoDeSaidaEArgumentos) {
    auto r = processos_do_sistema().executar(sh("exit 7"));
    ASSERT_TRUE(r) << r.erro();
    EXPECT_EQ(r->codigo, 7);

    Execucao e;
    e.programa = "/usr/bin/printf";
    e.argumentos = {"[%s]\n", "a b", "\"q\"", "", "$HOME", "*", "ção"};
    r = processos_do_sistema().executar(e);
    ASSERT_TRUE(r) << r.erro();
    EXPECT_EQ(r->codigo, 0);
    EXPECT_EQ(r->saida, "[a b]\n[\"q\"]\n[]\n[$HOME]\n[*]\n[ção]\n"); // no shell in between
}

TEST(ProcessosLinux, AmbienteExtraPastaEEntradaNula) {
    PastaTemporaria pasta;
    ::setenv("ORVEL_TESTE_HERDADA", "herdada", 1);
    ::setenv("ORVEL_TESTE_TROCADA", "antiga", 1);
    auto e =
        sh("printf '%s|%s|%s|' \"$ORVEL_TESTE_HERDADA\" \"$ORVEL_TESTE_TROCADA\" \"$ORVEL_TESTE_NOVA\"; pwd; "
           "cat; echo fim");
    e.ambiente_extra = {{"ORVEL_TESTE_TROCADA", "nova com espaço"}, {"ORVEL_TESTE_NOVA", "x=y"}};
    e.pasta = *pasta;
    auto r = processos_do_sistema().executar(e);
    ASSERT_TRUE(r) << r.erro();
    // `cat` ends at once: standard input is the null device, not the launcher's.
    EXPECT_EQ(r->saida, "herdada|nova com espaço|x=y|" + fs::canonical(*pasta).string() + "\nfim\n");
    EXPECT_EQ(std::getenv("ORVEL_TESTE_TROCADA"), std::string("antiga")); // the launcher's own is untouched

    e = sh("true");
    e.ambiente_extra = {{"A=B", "x"}};
    EXPECT_FALSE(processos_do_sistema().executar(e));
}

TEST(ProcessosLinux, ProgramaAusenteOuRelativoNaoInicia) {
    Execucao e;
    e.programa = "/nao/existe/tasklist.exe";
    EXPECT_FALSE(processos_do_sistema().executar(e));
    EXPECT_FALSE(processos_do_sistema().iniciar(e));

    auto missing_dir = sh("true");
    missing_dir.pasta = "/nao/existe";
    EXPECT_FALSE(processos_do_sistema().executar(missing_dir));

    // A program planted in the current folder is never run through a relative name.
    PastaTemporaria pasta;
    const auto marca = *pasta / "rodou";
    {
        std::ofstream planta(*pasta / "tasklist.exe");
        planta << "#!/bin/sh\ntouch '" << marca.string() << "'\n";
    }
    fs::permissions(*pasta / "tasklist.exe", fs::perms::owner_all);
    const auto antes = fs::current_path();
    fs::current_path(*pasta);
    for (const char* relativo : {"tasklist.exe", "./tasklist.exe", "System32/../tasklist.exe"}) {
        Execucao r;
        r.programa = relativo;
        EXPECT_FALSE(processos_do_sistema().executar(r)) << relativo;
        EXPECT_FALSE(processos_do_sistema().iniciar(r)) << relativo;
    }
    fs::current_path(antes);
    EXPECT_FALSE(fs::exists(marca));
}

// A run with a limit. One that ends in time answers as before; a child still running at the limit is ended
// there, whether it still holds its pipes or has closed them and only lingers, and the run answers an error
// no earlier than the limit.
TEST(ProcessosLinux, LimiteEncerraQuemNaoTermina) {
    auto a_tempo = sh("echo pronto; echo aviso >&2; exit 3");
    a_tempo.limite = std::chrono::seconds(60);
    auto r = processos_do_sistema().executar(a_tempo);
    ASSERT_TRUE(r) << r.erro();
    EXPECT_EQ(r->codigo, 3);
    EXPECT_EQ(r->saida, "pronto\n");
    EXPECT_EQ(r->erros, "aviso\n");

    constexpr auto limite = std::chrono::seconds(2);
    for (const char* roteiro : {"echo $$ > pid; exec sleep 600", "echo $$ > pid; exec sleep 600 >&- 2>&-"}) {
        SCOPED_TRACE(roteiro);
        PastaTemporaria pasta;
        auto preso = sh(roteiro);
        preso.pasta = *pasta;
        preso.limite = limite;
        const auto inicio = std::chrono::steady_clock::now();
        r = processos_do_sistema().executar(preso);
        EXPECT_GE(std::chrono::steady_clock::now() - inicio, limite);
        EXPECT_FALSE(r);
        pid_t pid = 0;
        std::ifstream(*pasta / "pid") >> pid;
        ASSERT_GT(pid, 0);
        EXPECT_EQ(::kill(pid, 0), -1); // ended and collected: no such process any more
        EXPECT_EQ(errno, ESRCH);
    }
}

// The limit holds for everything the tool started: a grandchild that holds the tool's pipes and never ends
// is ended with it at the limit, and a tool that keeps a pipe readable on every pass is cut off all the
// same. The answer is the limit's error, and it comes (the bound is only a guard against a hang).
TEST(ProcessosLinux, LimiteValeParaAArvoreInteira) {
    struct Caso {
        const char* roteiro;
        std::chrono::milliseconds limite;
    };
    for (const auto& caso : {
             Caso{"sleep 120 & echo $! > neto; wait", 1s},
             Caso{"sleep 120 & echo $! > neto; exec sleep 120 >&- 2>&-", 1s},
             // pipes that are never empty
             Caso{"\"$ORVEL_INUNDA\" & \"$ORVEL_INUNDA\" >&2 & echo $! > neto; wait", 200ms},
         }) {
        SCOPED_TRACE(caso.roteiro);
        PastaTemporaria pasta;
        auto e = sh(caso.roteiro);
        e.pasta = *pasta;
        e.ambiente_extra = {{"ORVEL_INUNDA", (fs::path(ORVEL_BIN) / "programas" / "inunda").string()}};
        e.limite = caso.limite;
        const auto inicio = std::chrono::steady_clock::now();
        auto r = processos_do_sistema().executar(e);
        const auto duracao = std::chrono::steady_clock::now() - inicio;
        ASSERT_FALSE(r);
        EXPECT_NE(r.erro().find("o programa passou do limite de tempo e foi encerrado"), std::string::npos);
        EXPECT_GE(duracao, caso.limite);
        EXPECT_LT(duracao, 60s);
        const pid_t neto = ler_pid(*pasta / "neto");
        ASSERT_GT(neto, 0);
        EXPECT_TRUE(aguardar_fim(neto));
    }
}

// A tool that ends by itself is judged by its own exit code and output, even when something it started
// still holds its pipes: the run answers at the tool's end, not at the limit. With a limit, what the tool
// left is ended; without one it is left running (it may be a program the tool started on purpose) and
// only loses the pipes.
TEST(ProcessosLinux, FerramentaQueTerminaNaoEsperaPeloQueDeixou) {
    for (const bool com_limite : {false, true}) {
        SCOPED_TRACE(com_limite ? "com limite" : "sem limite");
        PastaTemporaria pasta;
        auto e = sh("sleep 120 & echo $! > neto; echo started; echo aviso >&2");
        e.pasta = *pasta;
        if (com_limite)
            e.limite = 20s;
        const auto inicio = std::chrono::steady_clock::now();
        auto r = processos_do_sistema().executar(e);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 60s);
        ASSERT_TRUE(r) << r.erro();
        EXPECT_EQ(r->codigo, 0);
        EXPECT_EQ(r->saida, "started\n");
        EXPECT_EQ(r->erros, "aviso\n");
        const pid_t neto = ler_pid(*pasta / "neto");
        ASSERT_GT(neto, 0);
        if (com_limite) {
            EXPECT_TRUE(aguardar_fim(neto));
        } else {
            EXPECT_FALSE(terminou(neto));
            ::kill(neto, SIGKILL);
        }
    }
}

// An exception inside the run (a block for the output that cannot be had) still ends the tool and what it
// started, and collects the tool's exit status before it leaves.
TEST(ProcessosLinux, ExcecaoNaLeituraEncerraEColhe) {
    PastaTemporaria pasta;
    auto e = sh("sleep 120 & echo $! > neto; echo $$ > pid; head -c 4000000 /dev/zero; wait");
    e.pasta = *pasta;
    e.limite = 60s;
    recusar_acima = 1 << 20;
    bool lancou = false;
    try {
        (void)processos_do_sistema().executar(e);
    } catch (const std::bad_alloc&) {
        lancou = true;
    }
    recusar_acima = 0;
    EXPECT_TRUE(lancou);
    const pid_t pid = ler_pid(*pasta / "pid");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1); // ended and collected: no such process any more
    EXPECT_EQ(errno, ESRCH);
    const pid_t neto = ler_pid(*pasta / "neto");
    ASSERT_GT(neto, 0);
    EXPECT_TRUE(aguardar_fim(neto));
}

// `iniciar` returns while the program still runs: the child waits for a file the test makes only afterwards.
TEST(ProcessosLinux, IniciarNaoEspera) {
    PastaTemporaria pasta;
    auto e = sh("echo > comecou; while [ ! -e pode ]; do sleep 0.05; done; echo > terminou");
    e.pasta = *pasta;
    ASSERT_TRUE(processos_do_sistema().iniciar(e));
    ASSERT_TRUE(aguardar_arquivo(*pasta / "comecou"));
    EXPECT_FALSE(fs::exists(*pasta / "terminou"));
    std::ofstream(*pasta / "pode") << "";
    EXPECT_TRUE(aguardar_arquivo(*pasta / "terminou"));
}

} // namespace
