// The extraction of a package with tar, after its listing has been checked.
#include "arcanemp/instalador.hpp"
#include "comum/unicode.hpp"
#include "sistema/ferramentas.hpp"

#include <algorithm>

namespace instalador {

namespace fs = std::filesystem;

namespace {

// An entry name that stays inside the destination wherever it is extracted: relative, no drive or stream
// name, no ".." component ("\" counts as a separator, as it does on Windows).
bool nome_seguro(std::string_view nome) {
    if (nome.empty())
        return true;
    if (nome.front() == '/' || nome.front() == '\\' || nome.find(':') != std::string_view::npos)
        return false;
    std::size_t inicio = 0;
    while (inicio <= nome.size()) {
        auto fim = nome.find_first_of("/\\", inicio);
        auto parte =
            nome.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
        if (parte == "..")
            return false;
        if (fim == std::string_view::npos)
            break;
        inicio = fim + 1;
    }
    return true;
}

// The package's entries, listed by tar itself: each name must be safe and no entry may be a symbolic or
// hard link (a verbose listing marks them with "l" and "h" in front of the mode).
bool listagem_segura(const sistema::Processos& processos, const fs::path& tar, const fs::path& pacote) {
    sistema::Execucao nomes{tar, {"-tf", unicode::utf8_de_caminho(pacote)}};
    sistema::Execucao detalhes{tar, {"-tvf", unicode::utf8_de_caminho(pacote)}};
    auto lista = processos.executar(nomes);
    if (!lista || lista->codigo != 0)
        return false;
    auto lista_v = processos.executar(detalhes);
    if (!lista_v || lista_v->codigo != 0)
        return false;
    auto ln = unicode::linhas(lista->saida);
    auto lv = unicode::linhas(lista_v->saida);
    if (ln.size() != lv.size())
        return false;
    for (auto linha : lv)
        if (!linha.empty() && (linha.front() == 'l' || linha.front() == 'h'))
            return false;
    return std::all_of(ln.begin(), ln.end(), nome_seguro);
}

// True when nothing below the folder is a link or another reparse point, and every folder could be listed.
bool sem_links(const sistema::Arquivos& arquivos, const fs::path& pasta, int profundidade = 0) {
    if (profundidade > 256)
        return false;
    auto lista = arquivos.listar(pasta);
    if (!lista)
        return false;
    for (const auto& entrada : *lista) {
        auto atributos = arquivos.atributos(entrada.caminho);
        if (!atributos || atributos->ponto_reparse())
            return false;
        if (atributos->diretorio() && !sem_links(arquivos, entrada.caminho, profundidade + 1))
            return false;
    }
    return true;
}

} // namespace

std::optional<fs::path> programa_tar(const sistema::Ambiente& ambiente) {
#ifdef _WIN32
    return sistema::caminho_ferramenta_sistema(ambiente, {"tar.exe"});
#else
    (void)ambiente;
    return fs::path("/usr/bin/bsdtar");
#endif
}

bool extrair_pacote(const sistema::Processos& processos, const sistema::Arquivos& arquivos,
                    const fs::path& tar, const fs::path& pacote, const std::string& membro,
                    const fs::path& destino) {
    try {
        // Full paths only: a relative one would be taken against the current folder, or read as an option.
        if (!pacote.is_absolute() || !destino.is_absolute())
            return false;
        if (!listagem_segura(processos, tar, pacote))
            return false;
        std::error_code erro;
        fs::create_directories(destino, erro);
        if (erro)
            return false;
        sistema::Execucao execucao;
        execucao.programa = tar;
        execucao.argumentos = {"-xf",
                               unicode::utf8_de_caminho(pacote),
                               "-C",
                               unicode::utf8_de_caminho(destino),
                               "--strip-components",
                               "2",
                               membro};
        execucao.sem_janela = true;
        auto saida = processos.executar(execucao);
        if (!saida || saida->codigo != 0)
            return false;
        // Nothing that could lead outside the folder may stay in it.
        return sem_links(arquivos, destino);
    } catch (...) {
        return false;
    }
}

} // namespace instalador
