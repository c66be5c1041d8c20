#include "sessao/sessao.hpp"

#include "arcanemp/cliente.hpp"
#include "sessao/tasklist.hpp"
#include "sistema/ferramentas.hpp"
#include "sistema/texto_utf16.hpp"

#include <algorithm>

namespace sessao {

std::optional<std::filesystem::path> caminho_tasklist(const sistema::Ambiente& ambiente) {
    return sistema::caminho_ferramenta_sistema(ambiente, {"tasklist.exe"});
}

std::string_view sessao_arcanemp(const sistema::Ambiente& ambiente, const sistema::Processos& processos) {
    auto programa = caminho_tasklist(ambiente);
    if (!programa)
        return "nada";

    sistema::Execucao execucao;
    execucao.programa = std::move(*programa);
    execucao.argumentos = {"/FO", "CSV", "/NH"};
    execucao.sem_janela = true;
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

} // namespace sessao
