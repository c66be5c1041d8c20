// Two real launcher processes under Xvfb: the second start hands over and exits with code 0, and the first
// window comes forward with the keyboard focus. The launchers run without a network of their own where the
// system allows it (unshare), and behind a proxy that is a closed local port, so nothing they start (the
// page's portal calls, the self-update) can reach past this machine.
#include "definicoes.hpp"
#include "native/tela_propria.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <memory>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string saida_de(const std::string& comando) {
    std::unique_ptr<FILE, int (*)(FILE*)> processo(popen((comando + " 2>/dev/null").c_str(), "r"), pclose);
    std::string texto;
    if (!processo)
        return texto;
    char area[256];
    while (std::fgets(area, sizeof area, processo.get()))
        texto += area;
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' '))
        texto.pop_back();
    return texto;
}

bool sem_rede_disponivel() {
    return std::system("unshare -rn true >/dev/null 2>&1") == 0;
}

class Processo {
public:
    explicit Processo(const std::string& programa) {
        std::vector<std::string> argumentos;
        if (sem_rede_disponivel())
            argumentos = {"/usr/bin/unshare", "-rn", programa};
        else
            argumentos = {programa};
        std::vector<char*> argv;
        for (auto& a : argumentos)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~Processo() {
        if (pid_ > 0 && !terminou_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool iniciado() const { return pid_ > 0; }
    bool rodando() {
        if (terminou_)
            return false;
        int estado = 0;
        if (waitpid(pid_, &estado, WNOHANG) == pid_) {
            terminou_ = true;
            estado_ = estado;
        }
        return !terminou_;
    }
    // The exit status, waiting at most `limite` (a safety net); nothing when it is still running.
    std::optional<int> esperar(std::chrono::milliseconds limite) {
        const auto fim = std::chrono::steady_clock::now() + limite;
        while (rodando() && std::chrono::steady_clock::now() < fim)
            std::this_thread::sleep_for(20ms);
        if (!terminou_)
            return std::nullopt;
        return WIFEXITED(estado_) ? WEXITSTATUS(estado_) : 128 + WTERMSIG(estado_);
    }

private:
    pid_t pid_ = -1;
    bool terminou_ = false;
    int estado_ = 0;
};

template <class F> bool aguardar(F condicao, std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
        while (gtk_events_pending())
            gtk_main_iteration();
        if (condicao())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condicao();
}

std::string janela_do_launcher() {
    return saida_de("xdotool search --onlyvisible --name '^Orvel RP$'");
}
std::string nome_da_janela_com_foco() {
    return saida_de("xdotool getwindowfocus getwindowname");
}

class LauncherInstancia : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tela_ = std::make_unique<teste::TelaPropria>();
        if (!tela_->nome().empty())
            setenv("DISPLAY", tela_->nome().c_str(), 1);
    }
    static void TearDownTestSuite() { tela_.reset(); }

    void SetUp() override {
        if (tela_->nome().empty())
            GTEST_SKIP() << "Xvfb could not be started";
        if (std::system("command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "xdotool missing";
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no GTK display";
        char modelo[] = "/tmp/orvel-instancia-XXXXXX";
        ASSERT_TRUE(mkdtemp(modelo));
        pasta_ = modelo;
        setenv("XDG_RUNTIME_DIR", pasta_.c_str(), 1);
        // Where no private network can be had, every request of the launchers (libcurl and the web view,
        // through libproxy) goes to a closed port of this machine instead.
        for (const char* nome :
             {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            setenv(nome, "http://127.0.0.1:9", 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        setenv("GIO_USE_PROXY_RESOLVER", "libproxy", 1);
        launcher_ = std::string(ORVEL_BUILD) + "/desktop/orvel-rp-launcher";
        ASSERT_TRUE(fs::exists(launcher_)) << launcher_;
    }
    void TearDown() override {
        if (!pasta_.empty())
            fs::remove_all(pasta_);
    }

    static inline std::unique_ptr<teste::TelaPropria> tela_;
    fs::path pasta_;
    std::string launcher_;
};

} // namespace

TEST_F(LauncherInstancia, SegundoInicioEntregaESaiEAPrimeiraJanelaVemParaAFrente) {
    Processo primeiro(launcher_);
    ASSERT_TRUE(primeiro.iniciado());
    ASSERT_TRUE(aguardar([&] { return !janela_do_launcher().empty(); }, 60s))
        << "the first window never showed";
    // The program's icon on the window: with no window manager to read _NET_WM_ICON, GTK hands the X
    // server an icon picture in the window's hints.
    EXPECT_NE(saida_de("xprop -id " + janela_do_launcher() + " WM_HINTS").find("bitmap id # to use for icon"),
              std::string::npos);

    // Another window takes the focus.
    GtkWidget* outra = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(outra), "outra janela");
    gtk_widget_show(outra);
    gtk_window_present(GTK_WINDOW(outra));
    ASSERT_TRUE(aguardar([] { return nome_da_janela_com_foco() == "outra janela"; }, 10s));

    Processo segundo(launcher_);
    ASSERT_TRUE(segundo.iniciado());
    std::optional<int> codigo;
    ASSERT_TRUE(aguardar([&] { return (codigo = segundo.esperar(0ms)).has_value(); }, 30s))
        << "the second start did not end";
    EXPECT_EQ(*codigo, 0);

    EXPECT_TRUE(aguardar([] { return nome_da_janela_com_foco() == "Orvel RP"; }, 15s))
        << "focus is on: " << nome_da_janela_com_foco();
    EXPECT_FALSE(janela_do_launcher().empty());
    EXPECT_EQ(janela_do_launcher().find('\n'), std::string::npos) << "one launcher window only";
    EXPECT_TRUE(primeiro.rodando());
    gtk_widget_destroy(outra);
}

TEST_F(LauncherInstancia, SemReceptorOSegundoInicioDesisteESaiComZero) {
    // The lock is held as by a first instance in its first moments, before its socket exists.
    const fs::path trava = pasta_ / (std::string(definicoes::identificador) + "-sim");
    const int fd = open(trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

    Processo segundo(launcher_);
    ASSERT_TRUE(segundo.iniciado());
    const auto codigo = segundo.esperar(30s);
    ASSERT_TRUE(codigo) << "the second start did not give up";
    EXPECT_EQ(*codigo, 0);
    EXPECT_TRUE(janela_do_launcher().empty());
    close(fd);
}

TEST(LauncherSemTela, TerminaComOErroFatalNoErroPadrao) {
    const std::string launcher = std::string(ORVEL_BUILD) + "/desktop/orvel-rp-launcher";
    char modelo[] = "/tmp/orvel-sem-tela-XXXXXX";
    ASSERT_TRUE(mkdtemp(modelo));
    const std::string saida =
        saida_de("env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=" + std::string(modelo) + " '" +
                 launcher + "' 2>&1 >/dev/null; echo \"codigo=$?\"");
    fs::remove_all(modelo);
    EXPECT_TRUE(saida.starts_with(
        "não foi possível iniciar o launcher: GTK could not be initialised (no display?)\n"))
        << saida;
    EXPECT_TRUE(saida.ends_with("codigo=134")) << "aborted (SIGABRT): " << saida;
}
