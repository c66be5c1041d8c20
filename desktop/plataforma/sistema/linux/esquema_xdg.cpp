/*
 * Finds the command line a Linux desktop registers for a URL scheme. comando_do_esquema builds the
 * ordered mimeapps.list paths and application folders from the XDG variables through pasta_base
 * and pastas. It reads [Default Applications] with valor_do_grupo and returns the Exec value of
 * the first desktop entry that exists, decoded by sem_escapes. Nothing is kept between calls: each
 * call reads the files again.
 */
#include "sistema/linux/esquema_xdg.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sistema::xdg {

namespace {

namespace fs = std::filesystem;

// A folder variable when set to an absolute path, else the default below $HOME.
std::optional<fs::path> pasta_base(const Ambiente& ambiente, std::string_view variavel, const char* padrao) {
    // An empty or relative value is ignored, so XDG_CONFIG_HOME=cfg falls back to $HOME/.config.
    if (auto valor = ambiente.caminho(variavel); valor && valor->is_absolute())
        return *valor;
    auto casa = ambiente.caminho("HOME");
    // Without an absolute HOME there is no per-user folder, and the caller leaves that source out.
    if (!casa || !casa->is_absolute())
        return std::nullopt;
    return *casa / padrao;
}

// A list variable of folders separated by ":" (relative ones ignored), else the default list.
std::vector<fs::path> pastas(const Ambiente& ambiente, std::string_view variavel, std::string_view padrao) {
    std::string texto(padrao);
    if (auto valor = ambiente.caminho(variavel); valor && !valor->empty())
        texto = valor->string();
    std::vector<fs::path> lista;
    std::size_t inicio = 0;
    // The <= lets the piece after the last colon count, empty or not. For example, "/a::b:" gives
    // "/a", "", "b" and "", and only "/a" is absolute and kept.
    while (inicio <= texto.size()) {
        const auto fim = std::min(texto.find(':', inicio), texto.size());
        fs::path pasta = texto.substr(inicio, fim - inicio);
        if (pasta.is_absolute())
            lista.push_back(std::move(pasta));
        inicio = fim + 1;
    }
    return lista;
}

std::string aparado(std::string_view texto) {
    const auto inicio = texto.find_first_not_of(" \t\r");
    if (inicio == std::string_view::npos)
        return {};
    const auto fim = texto.find_last_not_of(" \t\r");
    return std::string(texto.substr(inicio, fim - inicio + 1));
}

// The value of `chave` in `grupo` of a key file (desktop entry or mimeapps.list); nothing when absent.
std::optional<std::string> valor_do_grupo(const fs::path& arquivo, std::string_view grupo,
                                          std::string_view chave) {
    std::ifstream entrada(arquivo);
    bool no_grupo = false;
    for (std::string linha; std::getline(entrada, linha);) {
        const std::string texto = aparado(linha);
        // A key before any group header never matches, because no_grupo starts false.
        if (texto.empty() || texto.front() == '#')
            continue;
        if (texto.front() == '[') {
            // Every header resets the state, so keys are taken only inside the named group, and
            // the first match wins.
            no_grupo = texto == "[" + std::string(grupo) + "]";
            continue;
        }
        const auto igual = texto.find('=');
        // Keys and values are compared after trimming, so "Exec = x" matches Exec and gives "x".
        if (no_grupo && igual != std::string::npos && aparado(texto.substr(0, igual)) == chave)
            return aparado(texto.substr(igual + 1));
    }
    return std::nullopt;
}

// The escapes of a desktop entry's string value: \s, \n, \t, \r and \\.
std::string sem_escapes(std::string_view texto) {
    std::string saida;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // A lone backslash at the end is copied as it stands.
        if (texto[i] != '\\' || i + 1 == texto.size()) {
            saida += texto[i];
            continue;
        }
        switch (texto[++i]) {
        case 's':
            saida += ' ';
            break;
        case 'n':
            saida += '\n';
            break;
        case 't':
            saida += '\t';
            break;
        case 'r':
            saida += '\r';
            break;
        case '\\':
            saida += '\\';
            break;
        // An unknown escape keeps both characters, so \q stays \q.
        default:
            saida += '\\';
            saida += texto[i];
        }
    }
    return saida;
}

bool esquema_valido(std::string_view esquema) {
    // A scheme must start with a letter and hold only letters, digits, '+', '-' and '.'; anything
    // else gives no handler.
    if (esquema.empty() || !std::isalpha(static_cast<unsigned char>(esquema.front())))
        return false;
    return std::all_of(esquema.begin(), esquema.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

} // namespace

std::optional<std::string> comando_do_esquema(const Ambiente& ambiente, std::string_view esquema) {
    if (!esquema_valido(esquema))
        return std::nullopt;
    std::string tipo = "x-scheme-handler/";
    // The scheme is lowered, so "HTTP" and "http" look up the same key, x-scheme-handler/http.
    for (char c : esquema)
        tipo += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    const auto config_casa = pasta_base(ambiente, "XDG_CONFIG_HOME", ".config");
    const auto dados_casa = pasta_base(ambiente, "XDG_DATA_HOME", ".local/share");
    const auto config_sistema = pastas(ambiente, "XDG_CONFIG_DIRS", "/etc/xdg");
    const auto dados_sistema = pastas(ambiente, "XDG_DATA_DIRS", "/usr/local/share/:/usr/share/");

    // The order here is the priority: the user's own lists are read before the system ones.
    std::vector<fs::path> listas;
    if (config_casa)
        listas.push_back(*config_casa / "mimeapps.list");
    for (const auto& pasta : config_sistema)
        listas.push_back(pasta / "mimeapps.list");
    if (dados_casa)
        listas.push_back(*dados_casa / "applications" / "mimeapps.list");
    for (const auto& pasta : dados_sistema)
        listas.push_back(pasta / "applications" / "mimeapps.list");

    std::vector<fs::path> aplicacoes;
    if (dados_casa)
        aplicacoes.push_back(*dados_casa / "applications");
    for (const auto& pasta : dados_sistema)
        aplicacoes.push_back(pasta / "applications");

    for (const auto& lista : listas) {
        const auto nomes = valor_do_grupo(lista, "Default Applications", tipo);
        if (!nomes)
            continue;
        std::size_t inicio = 0;
        // The value is a list separated by ';'. For example, "a.desktop;;b/c.desktop;d" yields
        // only a.desktop, because empty names, names with a slash and names without .desktop are
        // skipped.
        while (inicio < nomes->size()) {
            const auto fim = std::min(nomes->find(';', inicio), nomes->size());
            const std::string nome = aparado(std::string_view(*nomes).substr(inicio, fim - inicio));
            inicio = fim + 1;
            if (nome.empty() || nome.find('/') != std::string::npos || !nome.ends_with(".desktop"))
                continue;
            for (const auto& pasta : aplicacoes) {
                std::error_code erro;
                // An error while checking the file counts as absent, so the next folder is tried.
                if (!fs::is_regular_file(pasta / nome, erro))
                    continue;
                // The first entry found is the handler, with or without a usable command.
                auto comando = valor_do_grupo(pasta / nome, "Desktop Entry", "Exec");
                // An entry without a usable Exec ends the search; later names are not tried.
                if (!comando || comando->empty())
                    return std::nullopt;
                return sem_escapes(*comando);
            }
        }
    }
    return std::nullopt;
}

} // namespace sistema::xdg
