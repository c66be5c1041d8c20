// A private D-Bus session bus, and gnome-keyring on it, made by a test itself so that it needs nothing from
// the caller's session.
//   1. `dbus-daemon --session --fork --print-address=1 --print-pid=1` prints the bus address and the
//      daemon's process id. It reads the standard session configuration, so the services installed on the
//      machine (gnome-keyring's org.freedesktop.secrets among them) can be started on demand on it.
//   2. A keyring written beforehand in the given folder's XDG_DATA_HOME: "keyrings/login.keyring" in
//      gnome-keyring's plain-text form (a keyring without a password, which opens without a prompt) and
//      "keyrings/default" naming it as the default collection.
//   3. `gnome-keyring-daemon --start --components=secrets` on that bus, with HOME, XDG_RUNTIME_DIR and
//      XDG_DATA_HOME in the folder. It returns once the daemon serves the bus, with the keyring loaded and
//      the "default" alias set.
//   4. The object stops its bus daemon (by the process id it printed); gnome-keyring leaves when its bus
//      goes away.
// Both daemons stay behind their starters, so neither start has a time limit (a limited run ends what the
// program leaves running).
// Letting `gnome-keyring-daemon --unlock` create the login keyring from a password on standard input is not
// reliable: about one start in ten writes the keyring file but never exposes it on the bus, and every store
// then fails with "Object does not exist at path .../collection/login".
#pragma once

#include "sistema/processos.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace teste {

class BarramentoDeTeste {
public:
    // `ambiente` is set for the bus daemon, and so for every service it starts on demand.
    explicit BarramentoDeTeste(std::vector<std::pair<std::string, std::string>> ambiente = {}) {
        sistema::Execucao barramento;
        barramento.ambiente_extra = std::move(ambiente);
        barramento.programa = "/usr/bin/dbus-daemon";
        barramento.argumentos = {"--session", "--fork", "--print-address=1", "--print-pid=1"};
        auto r = sistema::processos_do_sistema().executar(barramento);
        if (!r) {
            erro_ = r.erro();
            return;
        }
        std::istringstream linhas(r->saida);
        std::getline(linhas, endereco_);
        linhas >> pid_;
        if (r->codigo != 0 || endereco_.empty() || pid_ <= 0) {
            erro_ = "dbus-daemon: " + r->erros;
            pid_ = 0;
        }
    }
    ~BarramentoDeTeste() {
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
    }
    BarramentoDeTeste(const BarramentoDeTeste&) = delete;
    BarramentoDeTeste& operator=(const BarramentoDeTeste&) = delete;

    bool ativo() const { return pid_ > 0; }
    const std::string& endereco() const { return endereco_; }
    const std::string& erro() const { return erro_; } // why it is not running

    // The default keyring gnome-keyring serves unless told otherwise: one without a password, which opens
    // when asked, with no prompt.
    static constexpr std::string_view chaveiro_sem_senha = "[keyring]\ndisplay-name=login\nctime=0\nmtime=0\n"
                                                           "lock-on-idle=false\nlock-after=false\n";

    // Starts gnome-keyring on this bus, its HOME in `pasta`, its runtime folder `pasta`/run and its data
    // `pasta`/dados, serving `arquivo` (the file's bytes) as the default keyring "login". Empty on
    // success, else why.
    std::string iniciar_chaveiro(const std::filesystem::path& pasta,
                                 std::string_view arquivo = chaveiro_sem_senha) const {
        namespace fs = std::filesystem;
        const auto chaveiros = pasta / "dados" / "keyrings";
        fs::create_directories(chaveiros);
        fs::create_directories(pasta / "run");
        fs::permissions(pasta / "run", fs::perms::owner_all);
        std::ofstream(chaveiros / "login.keyring", std::ios::binary) << arquivo;
        std::ofstream(chaveiros / "default") << "login";

        sistema::Execucao chaveiro;
        chaveiro.programa = "/usr/bin/gnome-keyring-daemon";
        chaveiro.argumentos = {"--start", "--components=secrets"};
        chaveiro.ambiente_extra = {{"DBUS_SESSION_BUS_ADDRESS", endereco_},
                                   {"HOME", pasta.string()},
                                   {"XDG_RUNTIME_DIR", (pasta / "run").string()},
                                   {"XDG_DATA_HOME", (pasta / "dados").string()}};
        auto r = sistema::processos_do_sistema().executar(chaveiro);
        if (!r)
            return r.erro();
        return r->codigo == 0 ? std::string() : "gnome-keyring-daemon: " + r->erros;
    }

private:
    std::string endereco_;
    std::string erro_;
    pid_t pid_ = 0;
};

} // namespace teste
