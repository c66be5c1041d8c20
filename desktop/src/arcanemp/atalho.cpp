#include "arcanemp/atalho.hpp"

#include "arcanemp/cliente.hpp"
#include "arcanemp/pasta_dados.hpp"
#include "comum/arquivo.hpp"
#include "sistema/ferramentas.hpp"

namespace atalho {

namespace fs = std::filesystem;

std::optional<fs::path> programa_powershell(const sistema::Ambiente& ambiente) {
#ifdef _WIN32
    return sistema::caminho_ferramenta_sistema(ambiente, {"WindowsPowerShell", "v1.0", "powershell.exe"});
#else
    auto raiz = ambiente.caminho("SystemRoot");
    if (!raiz || !raiz->is_absolute())
        return std::nullopt;
    return *raiz / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe";
#endif
}

bool criar_atalho(const sistema::Ambiente& ambiente, const sistema::Processos& processos,
                  const fs::path& programa, std::chrono::milliseconds limite) {
    try {
        auto powershell = programa_powershell(ambiente);
        if (!powershell)
            return false;
        const auto alvo = programa.u8string();
        sistema::Execucao execucao;
        execucao.programa = *powershell;
        execucao.argumentos = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                               "Bypass",     "-Command",        std::string(script)};
        // ORVEL_ATALHO_PASTA is emptied for the child, so the script always falls back to the Desktop.
        execucao.ambiente_extra = {{"ORVEL_ATALHO_ALVO", std::string(alvo.begin(), alvo.end())},
                                   {"ORVEL_ATALHO_NOME", std::string(nome_atalho)},
                                   {"ORVEL_ATALHO_PASTA", ""}};
        execucao.sem_janela = true;
        execucao.limite = limite;
        auto saida = processos.executar(execucao);
        if (!saida || saida->codigo != 0)
            return false;

        if (auto pasta = instalador::pasta_dados(ambiente)) {
            auto marcador = arquivo::Arquivo::abrir(*pasta / nome_marcador, "wb");
            if (marcador) {
                marcador.escrever(std::span<const char>("1", 1));
                marcador.fechar();
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool atalho_apos_instalar(const fs::path& programa) {
    return criar_atalho(sistema::ambiente_do_sistema(), sistema::processos_do_sistema(), programa);
}

void garantir_atalho(const sistema::Ambiente& ambiente, const sistema::Processos& processos) {
    try {
        auto pasta = instalador::pasta_dados(ambiente);
        if (!pasta)
            return;
        const fs::path programa = *pasta / arcanemp::pasta_cliente / arcanemp::nome_programa;
        std::error_code erro;
        if (!fs::is_regular_file(programa, erro))
            return;
        if (fs::exists(*pasta / nome_marcador, erro))
            return;
        criar_atalho(ambiente, processos, programa);
    } catch (...) {
    }
}

void garantir_atalho() {
    garantir_atalho(sistema::ambiente_do_sistema(), sistema::processos_do_sistema());
}

} // namespace atalho
