#include "sessao/sessao.hpp"

#include "arcanemp/cliente.hpp"
#include "sessao/tasklist.hpp"
#include "sistema/ferramentas.hpp"
#include "sistema/texto_utf16.hpp"

#include <algorithm>
#include <future>
#include <mutex>

namespace sessao {

std::optional<std::filesystem::path> caminho_tasklist(const sistema::Ambiente& ambiente) {
    return sistema::caminho_ferramenta_sistema(ambiente, {"tasklist.exe"});
}

namespace {

std::string_view rodar_tasklist(const sistema::Ambiente& ambiente, const sistema::Processos& processos,
                                std::chrono::milliseconds limite) {
    auto programa = caminho_tasklist(ambiente);
    if (!programa)
        return "nada";

    sistema::Execucao execucao;
    execucao.programa = std::move(*programa);
    execucao.argumentos = {"/FO", "CSV", "/NH"};
    execucao.sem_janela = true;
    execucao.limite = limite;
    auto saida = processos.executar(execucao);
    if (!saida || saida->codigo != 0)
        return "nada";

    const auto nomes = tasklist::nomes_de_processo(sistema::utf8_com_substituicao(saida->saida));
    const auto tem = [&](std::string_view nome) {
        return std::find(nomes.begin(), nomes.end(), nome) != nomes.end();
    };
    if (tem(imagem_jogo))
        return "jogo";
    if (tem(arcanemp::nome_imagem))
        return "arcanemp";
    return "nada";
}

// The run that is going, while there is one.
struct RodadaEmCurso {
    std::mutex trava;
    std::shared_future<std::string_view> resposta; // valid only while a run is going
};

RodadaEmCurso& rodada_em_curso() {
    static RodadaEmCurso rodada;
    return rodada;
}

} // namespace

std::string_view sessao_arcanemp(const sistema::Ambiente& ambiente, const sistema::Processos& processos,
                                 std::chrono::milliseconds limite) {
    auto& rodada = rodada_em_curso();
    std::promise<std::string_view> promessa;
    {
        std::unique_lock trava(rodada.trava);
        if (rodada.resposta.valid()) {
            auto resposta = rodada.resposta;
            trava.unlock();
            return resposta.get();
        }
        rodada.resposta = promessa.get_future().share();
    }

    std::string_view palavra = "nada";
    try {
        palavra = rodar_tasklist(ambiente, processos, limite);
    } catch (...) {
        // The calls waiting for this run get the failure answer too.
    }
    {
        std::lock_guard trava(rodada.trava);
        rodada.resposta = {};
    }
    promessa.set_value(palavra);
    return palavra;
}

} // namespace sessao
