#include "sistema/abridor_links.hpp"

#include "sistema/processos.hpp"

namespace sistema {

namespace {

// The desktop's default handler through xdg-open, started without a shell and not waited for.
class AbridorLinux final : public AbridorLinks {
public:
    bool abrir(std::string_view url) const override {
        if (url.empty() || url.find('\0') != std::string_view::npos)
            return false;
        Execucao execucao;
        execucao.programa = "/usr/bin/xdg-open";
        execucao.argumentos = {std::string(url)};
        execucao.sem_janela = false;
        return processos_do_sistema().iniciar(execucao).ok();
    }
};

} // namespace

const AbridorLinks& abridor_do_sistema() {
    static const AbridorLinux abridor;
    return abridor;
}

} // namespace sistema
