// The single-instance guard on Linux: a lock file held by the running instance and a Unix socket on which
// it receives the hand-over, both in the user's runtime folder.
#include "casca/guarda_instancia.hpp"

#include "alca.hpp"
#include "sistema/texto_utf16.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <glib-unix.h>
#include <glib.h>
#include <list>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace casca {

namespace {

// A connection whose payload grows past this size is closed without calling the hook.
constexpr std::size_t maximo_entrega = 1 << 20; // a command line is far smaller

std::string erro_do_sistema(const std::string& o_que) {
    // Reads errno when called, so it has to come right after the failing call.
    return o_que + ": " + std::strerror(errno);
}

// The command line of this process, the program path first.
std::vector<std::string> argumentos_do_processo() {
    // The file holds each argument followed by a zero byte. An unreadable file gives an empty
    // list.
    std::ifstream arquivo("/proc/self/cmdline", std::ios::binary);
    std::string dados((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    std::vector<std::string> argumentos;
    std::size_t inicio = 0;
    while (inicio < dados.size()) {
        std::size_t fim = dados.find('\0', inicio);
        // A last argument without a terminating zero still counts, up to the end of the data.
        if (fim == std::string::npos)
            fim = dados.size();
        argumentos.push_back(
            sistema::utf8_com_substituicao(std::string_view(dados).substr(inicio, fim - inicio)));
        inicio = fim + 1;
    }
    return argumentos;
}

std::string diretorio_atual() {
    std::vector<char> area(4096);
    // Doubles the buffer on ERANGE: 4096, 8192, and so on up to 2 MiB. Any other failure, or a
    // longer path, gives "".
    while (!::getcwd(area.data(), area.size())) {
        if (errno != ERANGE || area.size() > (1u << 20))
            return "";
        area.resize(area.size() * 2);
    }
    return sistema::utf8_com_substituicao(area.data());
}

bool endereco_socket(const std::string& caminho, sockaddr_un& endereco) {
    endereco = {};
    endereco.sun_family = AF_UNIX;
    // The path and its terminating zero have to fit in sun_path. With Linux's 108 bytes, a path of
    // 107 bytes passes and one of 108 fails.
    if (caminho.size() >= sizeof(endereco.sun_path))
        return false;
    std::memcpy(endereco.sun_path, caminho.c_str(), caminho.size() + 1);
    return true;
}

void definir_prazo(int fd, std::chrono::milliseconds prazo) {
    // For example, 10000 ms gives 10 s and 0 µs, and 1500 ms gives 1 s and 500000 µs.
    timeval tempo{static_cast<time_t>(prazo.count() / 1000),
                  static_cast<suseconds_t>((prazo.count() % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tempo, sizeof tempo);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tempo, sizeof tempo);
}

// A second start: finds the first instance's socket (40 lookups, 25 ms apart), sends the payload and waits
// up to 10 s for it to be taken. Never returns: the process ends with code 0.
[[noreturn]] void entregar_e_sair(const std::string& caminho) {
    sockaddr_un endereco{};
    orvel::Descritor conexao;
    if (endereco_socket(caminho, endereco)) {
        // Retries cover the gap in the first instance between taking the lock and listening, when
        // no socket is there yet.
        for (int busca = 0; busca < buscas_da_guarda && !conexao; ++busca) {
            orvel::Descritor tentativa(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (tentativa && ::connect(tentativa.get(), reinterpret_cast<const sockaddr*>(&endereco),
                                       sizeof endereco) == 0)
                conexao = std::move(tentativa);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalo_busca_ms));
        }
    }
    if (conexao) {
        // One deadline covers both the sending and the wait for the acknowledgement.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_entrega_ms);
        definir_prazo(conexao.get(), std::chrono::milliseconds(espera_entrega_ms));
        const std::string dados = montar_entrega({diretorio_atual(), argumentos_do_processo()});
        std::size_t enviados = 0;
        while (enviados < dados.size() && std::chrono::steady_clock::now() < limite) {
            const ssize_t n =
                ::send(conexao.get(), dados.data() + enviados, dados.size() - enviados, MSG_NOSIGNAL);
            // An interrupted send is retried. Any other error, or zero bytes sent, stops the
            // sending.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            enviados += static_cast<std::size_t>(n);
        }
        if (enviados == dados.size()) {
            ::shutdown(conexao.get(), SHUT_WR);
            char confirmacao = 0;
            // Waits for the one-byte acknowledgement or for the peer to close. Only interruptions
            // before the deadline repeat the wait, and the receive timeout bounds each try.
            while (::recv(conexao.get(), &confirmacao, 1, 0) < 0 && errno == EINTR &&
                   std::chrono::steady_clock::now() < limite) {
            }
        }
    }
    // _Exit runs no destructors or atexit handlers, so buffered output is flushed first.
    std::fflush(nullptr);
    std::_Exit(0);
}

class GuardaLinux final : public Componente {
public:
    explicit GuardaLinux(AoSegundoInicio retorno) : retorno_(std::move(retorno)) {}

    ~GuardaLinux() override {
        // The sources are removed here, before the descriptor members are destroyed, so GLib never
        // watches a closed descriptor.
        for (auto& conexao : conexoes_)
            g_source_remove(conexao.fonte);
        if (fonte_servidor_)
            g_source_remove(fonte_servidor_);
        // servidor_ is set only after the lock was taken, so only the running instance unlinks the
        // socket file.
        if (servidor_)
            ::unlink(caminho_socket_.c_str());
    }

    std::string_view nome() const override { return "single-instance"; }

    orvel::Vazio iniciar(Aplicacao& aplicacao) override {
        aplicacao_ = &aplicacao;
        const std::string pasta = g_get_user_runtime_dir();
        if (g_mkdir_with_parents(pasta.c_str(), 0700) != 0)
            return orvel::erro(erro_do_sistema("cannot create " + pasta));
        // Both files are named after the application's identifier, so each application has its own
        // lock and socket.
        const std::string base = pasta + "/" + aplicacao.contexto().identificador;
        caminho_socket_ = base + "-sic";

        // The lock file is never deleted. What marks a running instance is the flock on it, which
        // ends when the descriptor is closed or the process ends.
        trava_ = orvel::Descritor(::open((base + "-sim").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!trava_)
            return orvel::erro(erro_do_sistema("cannot open the instance lock " + base + "-sim"));
        // A lock held elsewhere means another instance runs, so this process hands over and ends.
        // EINTR retries, and any other error fails the component.
        while (::flock(trava_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                entregar_e_sair(caminho_socket_);
            if (errno != EINTR)
                return orvel::erro(erro_do_sistema("cannot lock " + base + "-sim"));
        }
        return escutar();
    }

private:
    struct Conexao {
        GuardaLinux* guarda;
        orvel::Descritor fd;
        std::string dados;
        guint fonte = 0;
    };

    orvel::Vazio escutar() {
        sockaddr_un endereco{};
        if (!endereco_socket(caminho_socket_, endereco))
            return orvel::erro("socket path too long: " + caminho_socket_);
        servidor_ = orvel::Descritor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!servidor_)
            return orvel::erro(erro_do_sistema("cannot create the instance socket"));
        ::unlink(caminho_socket_.c_str()); // left by an earlier instance: the lock says none runs now
        // Binding under umask 0077 gives the socket file owner-only permissions; the old mask is
        // restored right after.
        const mode_t mascara = ::umask(0077);
        const int ligado =
            ::bind(servidor_.get(), reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco);
        ::umask(mascara);
        if (ligado != 0 || ::listen(servidor_.get(), 8) != 0)
            return orvel::erro(erro_do_sistema("cannot listen on " + caminho_socket_));
        fonte_servidor_ = g_unix_fd_add(servidor_.get(), G_IO_IN, aceitar, this);
        return {};
    }

    static gboolean aceitar(gint fd, GIOCondition, gpointer dados) {
        auto* guarda = static_cast<GuardaLinux*>(dados);
        for (;;) {
            // Accepts every pending client until accept fails (EAGAIN on the non-blocking socket),
            // since one readiness event may cover several clients.
            orvel::Descritor cliente(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!cliente)
                break;
            // Only this user's own programs may hand over.
            ucred credenciais{};
            socklen_t tamanho = sizeof credenciais;
            // A failed query or another user's id drops the client: its descriptor closes when
            // cliente goes out of scope.
            if (::getsockopt(cliente.get(), SOL_SOCKET, SO_PEERCRED, &credenciais, &tamanho) != 0 ||
                credenciais.uid != ::geteuid())
                continue;
            try {
                // std::list keeps each Conexao at a fixed address, so the pointer given to GLib
                // stays valid until encerrar erases that element.
                auto& conexao = guarda->conexoes_.emplace_back(Conexao{guarda, std::move(cliente), {}, 0});
                conexao.fonte = g_unix_fd_add(conexao.fd.get(), G_IO_IN, ler, &conexao);
            } catch (...) {
                break; // called from GLib: nothing is thrown through it; this sender is dropped
            }
        }
        return G_SOURCE_CONTINUE;
    }

    static gboolean ler(gint fd, GIOCondition, gpointer dados) {
        auto* conexao = static_cast<Conexao*>(dados);
        GuardaLinux* guarda = conexao->guarda;
        char area[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, area, sizeof area, 0);
            if (n > 0) {
                try {
                    conexao->dados.append(area, static_cast<std::size_t>(n));
                } catch (...) {
                    return guarda->encerrar(*conexao);
                }
                // Checked after each chunk, so the buffer can exceed the limit by at most one
                // chunk of 4096 bytes before the connection is dropped.
                if (conexao->dados.size() > maximo_entrega)
                    return guarda->encerrar(*conexao);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // The data read so far is kept in conexao->dados. The source fires again when more
            // arrives.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return G_SOURCE_CONTINUE;
            if (n < 0)
                return guarda->encerrar(*conexao); // the sender went away
            // n == 0 is end of file, sent by the sender's shutdown.
            break;                                 // the whole payload is in
        }
        try {
            const Entrega entrega = ler_entrega(conexao->dados);
            if (guarda->retorno_)
                guarda->retorno_(*guarda->aplicacao_, entrega.argumentos, entrega.diretorio);
        } catch (...) {
            // Called from GLib: nothing is thrown through it. The hand-over is acknowledged all the same.
        }
        const char confirmacao = 1;
        (void)::send(fd, &confirmacao, 1, MSG_NOSIGNAL);
        return guarda->encerrar(*conexao);
    }

    gboolean encerrar(Conexao& conexao) {
        // Erasing the element closes its descriptor and removes it from the list the destructor
        // walks. Each caller returns G_SOURCE_REMOVE, so GLib drops that connection's source.
        conexoes_.remove_if([&](const Conexao& c) { return &c == &conexao; });
        return G_SOURCE_REMOVE;
    }

    AoSegundoInicio retorno_;
    Aplicacao* aplicacao_ = nullptr;
    std::string caminho_socket_;
    orvel::Descritor trava_;
    orvel::Descritor servidor_;
    guint fonte_servidor_ = 0;
    std::list<Conexao> conexoes_;
};

} // namespace

std::unique_ptr<Componente> guarda_instancia(AoSegundoInicio ao_segundo_inicio) {
    return std::make_unique<GuardaLinux>(std::move(ao_segundo_inicio));
}

} // namespace casca
