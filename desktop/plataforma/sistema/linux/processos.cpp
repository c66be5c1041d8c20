#include "sistema/processos.hpp"

#include "alca.hpp"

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
    AtributosSpawn() {
        posix_spawnattr_init(&atributos_);
        sigset_t vazio, padrao;
        sigemptyset(&vazio);
        sigemptyset(&padrao);
        sigaddset(&padrao, SIGPIPE);
        posix_spawnattr_setsigmask(&atributos_, &vazio);
        posix_spawnattr_setsigdefault(&atributos_, &padrao);
        posix_spawnattr_setflags(&atributos_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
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

orvel::Resultado<pid_t> criar(const Preparo& p, AcoesSpawn& acoes) {
    AtributosSpawn atributos;
    pid_t pid = 0;
    const int r =
        posix_spawn(&pid, p.programa.c_str(), acoes.get(), atributos.get(), p.argv.data(), p.envp.data());
    if (r != 0)
        return orvel::erro("não foi possível iniciar " + p.programa + ": " + std::strerror(r));
    return pid;
}

using Relogio = std::chrono::steady_clock;

// The moment a run with a limit must end by; nothing without a limit.
using Prazo = std::optional<Relogio::time_point>;

// What poll may wait, in milliseconds: -1 (no end) without a deadline, 0 once it has passed, and at most a
// minute at a time (the caller looks at the clock again).
int restante(const Prazo& prazo) {
    if (!prazo)
        return -1;
    const auto falta = std::chrono::ceil<std::chrono::milliseconds>(*prazo - Relogio::now()).count();
    return static_cast<int>(std::clamp<decltype(falta)>(falta, 0, 60'000));
}

bool passou(const Prazo& prazo) {
    return prazo && Relogio::now() >= *prazo;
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

// Waits for the child's end until the deadline: its exit code (-1 when it cannot be waited for), or nothing
// once the deadline has passed with the child still running.
std::optional<int> esperar_ate(pid_t pid, const Prazo& prazo) {
    if (!prazo)
        return esperar(pid);
    orvel::Descritor fim_do_filho(::pidfd_open(pid, 0)); // readable once the child has ended
    for (;;) {
        int estado = 0;
        const pid_t r = ::waitpid(pid, &estado, WNOHANG);
        if (r == pid)
            return codigo_de(estado);
        if (r < 0 && errno != EINTR)
            return -1;
        if (passou(prazo))
            return std::nullopt;
        if (fim_do_filho) {
            pollfd p{fim_do_filho.get(), POLLIN, 0};
            ::poll(&p, 1, restante(prazo));
        } else {
            ::poll(nullptr, 0, std::min(restante(prazo), 10)); // a kernel without pidfd: look again soon
        }
    }
}

// Reads both pipes until each reaches its end, whichever the child fills first. False when the deadline
// passed first.
orvel::Resultado<bool> ler_ambos(int fd_saida, int fd_erros, std::string& saida, std::string& erros,
                                 const Prazo& prazo) {
    pollfd fds[2] = {{fd_saida, POLLIN, 0}, {fd_erros, POLLIN, 0}};
    std::string* destinos[2] = {&saida, &erros};
    int abertos = 2;
    char bloco[65536];
    while (abertos > 0) {
        const int prontos = ::poll(fds, 2, restante(prazo));
        if (prontos < 0) {
            if (errno == EINTR)
                continue;
            return orvel::erro(std::string("poll: ") + std::strerror(errno));
        }
        if (prontos == 0) {
            if (passou(prazo))
                return false;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, bloco, sizeof bloco);
            if (n > 0) {
                destinos[i]->append(bloco, static_cast<std::size_t>(n));
            } else if (n == 0) {
                fds[i].fd = -1; // this pipe reached its end
                --abertos;
            } else if (errno != EINTR && errno != EAGAIN) {
                return orvel::erro(std::string("read: ") + std::strerror(errno));
            }
        }
    }
    return true;
}

class ProcessosLinux final : public Processos {
public:
    orvel::Resultado<Saida> executar(const Execucao& execucao) const override {
        const Prazo prazo = execucao.limite ? Prazo(Relogio::now() + *execucao.limite) : std::nullopt;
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
        auto pid = criar(*preparo, acoes);
        if (!pid)
            return orvel::erro(pid.erro());
        (*canal_saida)->escrita.fechar();
        (*canal_erros)->escrita.fechar();

        Saida resultado;
        auto leitura = ler_ambos((*canal_saida)->leitura.get(), (*canal_erros)->leitura.get(),
                                 resultado.saida, resultado.erros, prazo);
        (*canal_saida)->leitura.fechar();
        (*canal_erros)->leitura.fechar();
        // The pipes may end before the child does: the deadline holds for its exit too.
        std::optional<int> codigo;
        if (!leitura || *leitura)
            codigo = esperar_ate(*pid, prazo);
        if (!codigo) {
            ::kill(*pid, SIGKILL);
            esperar(*pid);
            return orvel::erro("o programa passou do limite de tempo e foi encerrado: " + preparo->programa);
        }
        resultado.codigo = *codigo;
        if (!leitura)
            return orvel::erro(leitura.erro());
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
