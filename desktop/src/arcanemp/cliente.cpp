#include "arcanemp/cliente.hpp"

#include "arcanemp/pasta_dados.hpp"
#include "comum/unicode.hpp"

#include <algorithm>
#include <deque>
#include <utility>

namespace arcanemp {

bool abrir_programa(const sistema::Processos& processos, const std::filesystem::path& programa) {
    // A relative path would be resolved against the launcher's current folder: never start one.
    if (programa.empty() || !programa.has_relative_path() || !programa.is_absolute())
        return false;
    auto pasta = programa.parent_path();
    if (pasta.empty())
        return false;

    sistema::Execucao execucao;
    execucao.programa = programa;
    execucao.pasta = std::move(pasta);
    execucao.sem_janela = false;
    return processos.iniciar(execucao).ok();
}

} // namespace arcanemp

namespace arcanemp {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view chave_pastas =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// Downloads (its known-folder identifier), Desktop and Documents.
constexpr std::string_view valores_pastas[] = {"{374DE290-123F-4565-9164-39C4925E467B}", "Desktop",
                                               "Personal"};
constexpr std::string_view pastas_perfil[] = {"Downloads", "Desktop", "Documents"};

template <class C> C minuscula(C c) {
    return c >= C('A') && c <= C('Z') ? C(c - C('A') + C('a')) : c;
}

// Whole path texts, equal once only A-Z are folded to a-z.
bool mesmo_texto(const fs::path& a, const fs::path& b) {
    const auto& x = a.native();
    const auto& y = b.native();
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (minuscula(x[i]) != minuscula(y[i]))
            return false;
    return true;
}

// The name's UTF-8 bytes, the key of the sort. A name that is not valid Unicode is ordered by its
// operating-system form (its bytes on Linux; on Windows its UTF-16 units written the UTF-8 way).
std::string chave_ordem(const sistema::EntradaPasta& entrada) {
    if (entrada.nome)
        return *entrada.nome;
    const auto nome = entrada.caminho.filename().native();
    if constexpr (sizeof(nome[0]) == 1) {
        return std::string(nome.begin(), nome.end());
    } else {
        std::string chave;
        for (std::size_t i = 0; i < nome.size(); ++i) {
            char32_t c = static_cast<char16_t>(nome[i]);
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < nome.size()) {
                const char32_t baixo = static_cast<char16_t>(nome[i + 1]);
                if (baixo >= 0xDC00 && baixo <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (baixo - 0xDC00);
                    ++i;
                }
            }
            if (c < 0x80) {
                chave.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                chave.push_back(static_cast<char>(0xC0 | (c >> 6)));
                chave.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                chave.push_back(static_cast<char>(0xE0 | (c >> 12)));
                chave.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                chave.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                chave.push_back(static_cast<char>(0xF0 | (c >> 18)));
                chave.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                chave.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                chave.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return chave;
    }
}

} // namespace

std::string expandir_variaveis(const sistema::Ambiente& ambiente, std::string_view texto) {
    std::string saida;
    std::string_view resto = texto;
    for (;;) {
        const auto abre = resto.find('%');
        if (abre == std::string_view::npos) {
            saida.append(resto);
            return saida;
        }
        saida.append(resto.substr(0, abre));
        const std::string_view depois = resto.substr(abre + 1);
        const auto fecha = depois.find('%');
        if (fecha == std::string_view::npos || fecha == 0) {
            // A lone "%" or "%%": one "%" stands, and the next "%" may still open a name.
            saida.push_back('%');
            resto = depois;
            continue;
        }
        const std::string_view nome = depois.substr(0, fecha);
        if (auto valor = ambiente.texto(nome)) {
            saida.append(*valor);
        } else {
            saida.push_back('%');
            saida.append(nome);
            saida.push_back('%');
        }
        resto = depois.substr(fecha + 1);
    }
}

std::vector<fs::path> pastas_de_busca(const sistema::Ambiente& ambiente, const sistema::Registro& registro) {
    std::vector<fs::path> candidatas;
    for (std::string_view valor : valores_pastas) {
        auto lido = registro.ler_texto(sistema::RaizRegistro::usuario_atual, chave_pastas, valor);
        if (!lido)
            continue;
        const std::string expandido = expandir_variaveis(ambiente, *lido);
        const std::string_view aparado = unicode::aparar(expandido);
        if (aparado.empty() || !unicode::utf8_valido(aparado))
            continue;
        candidatas.push_back(unicode::caminho_de_utf8(aparado));
    }
    if (auto perfil = ambiente.caminho("USERPROFILE"); perfil && !perfil->empty())
        for (std::string_view pasta : pastas_perfil)
            candidatas.push_back(*perfil / pasta);

    std::vector<fs::path> pastas;
    if (auto dados = instalador::pasta_dados(ambiente))
        pastas.push_back(*dados / pasta_cliente);
    const std::size_t inicio = pastas.size(); // the data root is never compared with the candidates
    for (auto& candidata : candidatas) {
        const bool repetida = std::any_of(pastas.begin() + static_cast<std::ptrdiff_t>(inicio), pastas.end(),
                                          [&](const fs::path& ja) { return mesmo_texto(ja, candidata); });
        if (!repetida)
            pastas.push_back(std::move(candidata));
    }
    return pastas;
}

std::optional<fs::path> encontrar_programa(const sistema::Arquivos& arquivos,
                                           const std::vector<fs::path>& pastas) {
    struct NaFila {
        fs::path pasta;
        std::size_t profundidade;
    };
    for (const auto& raiz : pastas) {
        std::deque<NaFila> fila;
        fila.push_back({raiz, 0});
        while (!fila.empty()) {
            const NaFila atual = std::move(fila.front());
            fila.pop_front();
            auto entradas = arquivos.listar(atual.pasta);
            if (!entradas)
                continue;

            std::vector<std::pair<std::string, fs::path>> subpastas;
            for (auto& entrada : *entradas) {
                const auto atributos = arquivos.atributos(entrada.caminho);
                if (!atributos || atributos->link())
                    continue;
                if (!atributos->diretorio()) {
                    if (entrada.nome && unicode::iguais_sem_caixa_ascii(*entrada.nome, nome_programa))
                        return std::move(entrada.caminho);
                    continue;
                }
                if (atual.profundidade + 1 > profundidade_maxima)
                    continue; // files below the deepest level are never examined
                if (atributos->ponto_reparse() && arquivos.le_como_link(entrada.caminho))
                    continue;
                subpastas.emplace_back(chave_ordem(entrada), std::move(entrada.caminho));
            }
            std::sort(subpastas.begin(), subpastas.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [chave, pasta] : subpastas)
                fila.push_back({std::move(pasta), atual.profundidade + 1});
        }
    }
    return std::nullopt;
}

std::string_view procurar_arcanemp(const sistema::Ambiente& ambiente, const sistema::Registro& registro,
                                   const sistema::Arquivos& arquivos, const sistema::Processos& processos) {
    auto programa = encontrar_programa(arquivos, pastas_de_busca(ambiente, registro));
    if (!programa)
        return "nao_achou";
    return abrir_programa(processos, *programa) ? "aberto" : "erro";
}

} // namespace arcanemp
