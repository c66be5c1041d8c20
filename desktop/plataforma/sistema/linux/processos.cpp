#include "sistema/processos.hpp"

#include "alca.hpp"
#include "sistema/prazo.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
// Debian 12's C library before its 2.36-9+deb12u15 update declares pidfd_open without C linkage.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sistema {

namespace {

struct Cano {
    orvel::Descritor leitura, escrita;
};

orvel::Resultado<std::unique_ptr<Cano>> abrir_cano() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return orvel::erro(std::string("pipe2: ") + std::strerror(errno));
    auto cano = std::make_unique<Cano>();
    cano->leitura.redefinir(fds[0]);
    cano->escrita.redefinir(fds[1]);
    return cano;
}

class AcoesSpawn {
public:
    AcoesSpawn() { posix_spawn_file_actions_init(&acoes_); }
    ~AcoesSpawn() { posix_spawn_file_actions_destroy(&acoes_); }
    AcoesSpawn(const AcoesSpawn&) = delete;
    AcoesSpawn& operator=(const AcoesSpawn&) = delete;
    posix_spawn_file_actions_t* get() { return &acoes_; }

private:
    posix_spawn_file_actions_t acoes_;
};

class AtributosSpawn {
public:
    // The child starts with no signal blocked and SIGPIPE at its default action, whatever the launcher uses.
    // With `grupo_proprio` it also leads a process group of its own, made before it runs anything, so that
    // everything it starts can be ended with it.
    explicit AtributosSpawn(bool grupo_proprio = false) {
        posix_spawnattr_init(&atributos_);
        sigset_t vazio, padrao;
        sigemptyset(&vazio);
        sigemptyset(&padrao);
        sigaddset(&padrao, SIGPIPE);
        posix_spawnattr_setsigmask(&atributos_, &vazio);
        posix_spawnattr_setsigdefault(&atributos_, &padrao);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (grupo_proprio) {
            posix_spawnattr_setpgroup(&atributos_, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&atributos_, flags);
    }
    ~AtributosSpawn() { posix_spawnattr_destroy(&atributos_); }
    AtributosSpawn(const AtributosSpawn&) = delete;
    AtributosSpawn& operator=(const AtributosSpawn&) = delete;
    const posix_spawnattr_t* get() const { return &atributos_; }

private:
    posix_spawnattr_t atributos_;
};

bool tem_nul(std::string_view t) {
    return t.find('\0') != std::string_view::npos;
}

// The program, its argument vector and its environment, kept alive for posix_spawn.
struct Preparo {
    std::string programa;
    std::vector<std::string> argumentos, ambiente;
    std::vector<char*> argv, envp;
};

orvel::Resultado<Preparo> preparar(const Execucao& e) {
    if (!e.programa.is_absolute())
        return orvel::erro("o programa precisa de um caminho completo: " + e.programa.string());
    Preparo p;
    p.programa = e.programa.string();
    if (tem_nul(p.programa))
        return orvel::erro("caminho de programa inválido");
    p.argumentos.push_back(p.programa);
    for (const auto& a : e.argumentos) {
        if (tem_nul(a))
            return orvel::erro("argumento com caractere NUL");
        p.argumentos.push_back(a);
    }
    for (const auto& [nome, valor] : e.ambiente_extra)
        if (nome.empty() || nome.find('=') != std::string::npos || tem_nul(nome) || tem_nul(valor))
            return orvel::erro("variável de ambiente inválida: " + nome);
    for (char** v = environ; v && *v; ++v) {
        const std::string_view entrada(*v);
        const auto nome = entrada.substr(0, entrada.find('='));
        bool substituida = false;
        for (const auto& extra : e.ambiente_extra)
            substituida = substituida || extra.first == nome;
        if (!substituida)
            p.ambiente.emplace_back(entrada);
    }
    for (const auto& [nome, valor] : e.ambiente_extra) {
        bool repetida = false;
        for (const auto& extra : e.ambiente_extra) {
            if (&extra.first == &nome)
                break;
            repetida = repetida || extra.first == nome;
        }
        if (repetida)
            continue; // the first setting of a name wins
        p.ambiente.push_back(nome + "=" + valor);
    }
    for (auto& a : p.argumentos)
        p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    for (auto& a : p.ambiente)
        p.envp.push_back(a.data());
    p.envp.push_back(nullptr);
    return p;
}

orvel::Vazio preparar_pasta(AcoesSpawn& acoes, const Execucao& e) {
    if (!e.pasta)
        return {};
    const std::string pasta = e.pasta->string();
    if (tem_nul(pasta) || posix_spawn_file_actions_addchdir_np(acoes.get(), pasta.c_str()) != 0)
        return orvel::erro("pasta de trabalho inválida");
    return {};
}

orvel::Resultado<pid_t> criar(const Preparo& p, AcoesSpawn& acoes, bool grupo_proprio = false) {
    AtributosSpawn atributos(grupo_proprio);
    pid_t pid = 0;
    const int r =
        posix_spawn(&pid, p.programa.c_str(), acoes.get(), atributos.get(), p.argv.data(), p.envp.data());
    if (r != 0)
        return orvel::erro("não foi possível iniciar " + p.programa + ": " + std::strerror(r));
    return pid;
}

using prazo::falta_ms;
using prazo::passou;
using prazo::Prazo;

// What poll may wait, in milliseconds: -1 (no end) without a deadline, 0 once it has passed, and at most a
// minute at a time (the caller looks at the clock again).
int restante(Prazo prazo) {
    const auto falta = falta_ms(prazo);
    return falta ? static_cast<int>(std::min<std::chrono::milliseconds::rep>(*falta, 60'000)) : -1;
}

int codigo_de(int estado) {
    if (WIFEXITED(estado))
        return WEXITSTATUS(estado);
    if (WIFSIGNALED(estado))
        return 128 + WTERMSIG(estado);
    return -1;
}

int esperar(pid_t pid) {
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return codigo_de(estado);
}

// The tool that `executar` started, owned until its exit status has been collected. Whichever way the run
// leaves (an answer, an error, an exception), what still runs is ended and the status collected, so the
// launcher never leaves a tool running unwatched or an unwaited child behind.
class Filho {
public:
    Filho(pid_t pid, bool grupo_proprio) : pid_(pid), grupo_(grupo_proprio), fim_(::pidfd_open(pid, 0)) {}
    ~Filho() {
        if (!colhido_) {
            encerrar();
            colher();
        }
    }
    Filho(const Filho&) = delete;
    Filho& operator=(const Filho&) = delete;

    // Readable once the tool has ended; -1 on a kernel without pidfd.
    int fim() const { return fim_.get(); }

    // Whether the tool has ended, without collecting it.
    bool terminou() const {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno != EINTR; // nothing left to wait for counts as ended
        return info.si_pid == pid_;
    }

    // SIGKILL to the tool and, when it leads its own group, to everything in that group. The tool's id (and
    // so its group's) cannot pass to another process before its status is collected, so this never reaches a
    // stranger, even when the tool itself has already ended.
    void encerrar() const {
        if (colhido_)
            return;
        if (grupo_)
            ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }

    // Only the tool's own group, while the tool lies ended and uncollected: what it left behind.
    void encerrar_o_que_deixou() const {
        if (grupo_ && !colhido_)
            ::kill(-pid_, SIGKILL);
    }

    // Waits for the tool's end and collects its exit code (-1 when it cannot be waited for).
    int colher() {
        if (colhido_)
            return codigo_;
        codigo_ = esperar(pid_);
        colhido_ = true;
        return codigo_;
    }

private:
    pid_t pid_;
    bool grupo_;
    orvel::Descritor fim_;
    bool colhido_ = false;
    int codigo_ = -1;
};

enum class Desfecho { terminou, passou_do_limite };

enum class Leitura { dados, vazio, fim };

// One read of a pipe (its read end is non-blocking) into `destino`. The end of the pipe and a read error
// both count as its end: nothing more comes from it.
Leitura ler_bloco(int fd, std::string& destino) {
    char bloco[65536];
    for (;;) {
        const ssize_t n = ::read(fd, bloco, sizeof bloco);
        if (n > 0) {
            destino.append(bloco, static_cast<std::size_t>(n));
            return Leitura::dados;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN ? Leitura::vazio : Leitura::fim;
    }
}

// Reads both pipes, whichever the tool fills first, until the tool ends or the deadline passes. The clock
// is looked at on every pass, so a tool that keeps a pipe readable all the time is cut off too; and the
// tool's own end, not the end of its pipes, ends the watch, since whatever it started may hold them much
// longer.
Desfecho acompanhar(const Filho& filho, orvel::Descritor (&canos)[2], std::string* (&destinos)[2],
                    Prazo prazo) {
    for (;;) {
        if (passou(prazo) && !filho.terminou())
            return Desfecho::passou_do_limite;
        pollfd fds[3] = {{canos[0].get(), POLLIN, 0}, {canos[1].get(), POLLIN, 0}, {filho.fim(), POLLIN, 0}};
        int espera = restante(prazo);
        if (filho.fim() < 0)
            espera = espera < 0 ? 20 : std::min(espera, 20); // a kernel without pidfd: look again soon
        if (::poll(fds, 3, espera) < 0) {
            if (errno != EINTR)
                ::poll(nullptr, 0, 20); // cannot happen with these descriptors; never spin
            continue;
        }
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && fds[i].revents != 0 && ler_bloco(fds[i].fd, *destinos[i]) == Leitura::fim)
                canos[i].fechar();
        if (filho.fim() >= 0 ? fds[2].revents != 0 : filho.terminou())
            return Desfecho::terminou;
    }
}

// Once the tool has ended, everything it wrote already lies in its pipes: takes what is there without
// waiting for anyone else that still holds them. At most a pipe's capacity is read (the tool's own bytes
// come first), so a writer left behind cannot keep this going.
void escoar(orvel::Descritor& cano, std::string& destino) {
    if (!cano)
        return;
    const int capacidade = ::fcntl(cano.get(), F_GETPIPE_SZ);
    const std::size_t maximo = capacidade > 0 ? static_cast<std::size_t>(capacidade) : std::size_t{1} << 20;
    const std::size_t inicio = destino.size();
    while (destino.size() - inicio < maximo && ler_bloco(cano.get(), destino) == Leitura::dados) {
    }
    cano.fechar();
}

class ProcessosLinux final : public Processos {
public:
    orvel::Resultado<Saida> executar(const Execucao& execucao) const override {
        const Prazo prazo = prazo::prazo_de(execucao.limite);
        auto preparo = preparar(execucao);
        if (!preparo)
            return orvel::erro(preparo.erro());
        auto canal_saida = abrir_cano();
        if (!canal_saida)
            return orvel::erro(canal_saida.erro());
        auto canal_erros = abrir_cano();
        if (!canal_erros)
            return orvel::erro(canal_erros.erro());
        AcoesSpawn acoes;
        posix_spawn_file_actions_addopen(acoes.get(), 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(acoes.get(), (*canal_saida)->escrita.get(), 1);
        posix_spawn_file_actions_adddup2(acoes.get(), (*canal_erros)->escrita.get(), 2);
        if (auto r = preparar_pasta(acoes, execucao); !r)
            return orvel::erro(r.erro());
        // A run with a limit gets a process group of its own: the limit holds for all that the tool starts.
        const bool grupo_proprio = execucao.limite.has_value();
        auto pid = criar(*preparo, acoes, grupo_proprio);
        if (!pid)
            return orvel::erro(pid.erro());
        Filho filho(*pid, grupo_proprio);
        (*canal_saida)->escrita.fechar();
        (*canal_erros)->escrita.fechar();

        orvel::Descritor canos[2] = {std::move((*canal_saida)->leitura), std::move((*canal_erros)->leitura)};
        for (auto& cano : canos)
            ::fcntl(cano.get(), F_SETFL, ::fcntl(cano.get(), F_GETFL) | O_NONBLOCK);
        Saida resultado;
        std::string* destinos[2] = {&resultado.saida, &resultado.erros};
        if (acompanhar(filho, canos, destinos, prazo) == Desfecho::passou_do_limite) {
            filho.encerrar();
            filho.colher();
            return orvel::erro("o programa passou do limite de tempo e foi encerrado: " + preparo->programa);
        }
        // The tool ended by itself and answers with its own code and output. With a limit, whatever it left
        // running ends with it; without one, that is left alone (it may be a program the tool started on
        // purpose) and only loses the pipes.
        filho.encerrar_o_que_deixou();
        for (int i = 0; i < 2; ++i)
            escoar(canos[i], *destinos[i]);
        resultado.codigo = filho.colher();
        if (resultado.codigo < 0)
            return orvel::erro("não foi possível esperar pelo processo");
        return resultado;
    }

    orvel::Vazio iniciar(const Execucao& execucao) const override {
        auto preparo = preparar(execucao);
        if (!preparo)
            return orvel::erro(preparo.erro());
        AcoesSpawn acoes;
        if (auto r = preparar_pasta(acoes, execucao); !r)
            return orvel::erro(r.erro());
        auto pid = criar(*preparo, acoes);
        if (!pid)
            return orvel::erro(pid.erro());
        // Nobody waits for the program; a detached thread collects its exit status so no zombie is left.
        try {
            std::thread([p = *pid] { esperar(p); }).detach();
        } catch (...) {
            // Without a thread the status is collected when the launcher ends.
        }
        return {};
    }
};

} // namespace

const Processos& processos_do_sistema() {
    static const ProcessosLinux processos;
    return processos;
}

} // namespace sistema
