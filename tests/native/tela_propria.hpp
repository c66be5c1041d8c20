// An Xvfb display of a test's own, so that windows of tests running beside it cannot cover its windows or
// take their focus.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace teste {

class TelaPropria {
public:
    TelaPropria() {
        int canal[2];
        if (pipe(canal) != 0)
            return;
        std::string fd = std::to_string(canal[1]);
        std::vector<std::string> argumentos = {"Xvfb", "-displayfd",   fd,          "-screen",
                                               "0",    "1920x1080x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : argumentos)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Xvfb ends with this process, even when it dies, and keeps away from its output.
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int nada = open("/dev/null", O_RDWR);
            dup2(nada, STDIN_FILENO);
            dup2(nada, STDOUT_FILENO);
            dup2(nada, STDERR_FILENO);
            close(canal[0]);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        const bool iniciado = pid_ > 0;
        close(canal[1]);
        std::string numero;
        char c;
        while (iniciado && read(canal[0], &c, 1) == 1 && c != '\n')
            numero += c;
        close(canal[0]);
        if (!iniciado)
            pid_ = -1;
        else if (!numero.empty())
            tela_ = ":" + numero;
    }
    ~TelaPropria() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    TelaPropria(const TelaPropria&) = delete;
    TelaPropria& operator=(const TelaPropria&) = delete;

    // ":N", or "" when Xvfb could not be started.
    const std::string& nome() const { return tela_; }

private:
    pid_t pid_ = -1;
    std::string tela_;
};

} // namespace teste
