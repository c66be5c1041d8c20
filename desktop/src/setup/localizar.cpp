#include "setup/localizar.hpp"

#include "comum/unicode.hpp"

#include <algorithm>

namespace setup {

namespace {

bool so_digitos(std::string_view texto) {
    return !texto.empty() &&
           std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::string> caminho_do_icone(std::string_view texto) {
    texto = unicode::aparar(texto);
    if (const auto virgula = texto.rfind(','); virgula != std::string_view::npos) {
        if (so_digitos(unicode::aparar(texto.substr(virgula + 1))))
            texto = texto.substr(0, virgula);
    }
    texto = unicode::aparar(texto);
    while (!texto.empty() && texto.front() == '"')
        texto.remove_prefix(1);
    while (!texto.empty() && texto.back() == '"')
        texto.remove_suffix(1);
    texto = unicode::aparar(texto);
    if (texto.size() < 4 || !unicode::iguais_sem_caixa_ascii(texto.substr(texto.size() - 4), ".exe"))
        return std::nullopt;
    return std::string(texto);
}

std::vector<std::filesystem::path> candidatos_launcher(const sistema::Registro& registro,
                                                       const sistema::Ambiente& ambiente) {
    std::vector<std::filesystem::path> candidatos;
    const auto local = ambiente.caminho("LOCALAPPDATA");
    if (auto icone =
            registro.ler_texto(sistema::RaizRegistro::usuario_atual, chave_desinstalacao, "DisplayIcon")) {
        if (auto caminho = caminho_do_icone(*icone)) {
            auto candidato = unicode::caminho_de_utf8(*caminho);
            if (candidato.is_absolute())
                candidatos.push_back(std::move(candidato));
        }
    }
    if (local && local->is_absolute()) {
        const auto pasta = *local / std::string(nome_produto);
        candidatos.push_back(pasta / (std::string(nome_produto) + ".exe"));
        candidatos.push_back(pasta / std::string(executavel_launcher));
    }
    return candidatos;
}

std::optional<std::filesystem::path> localizar_launcher(const sistema::Registro& registro,
                                                        const sistema::Ambiente& ambiente) {
    for (auto& candidato : candidatos_launcher(registro, ambiente)) {
        std::error_code erro;
        if (std::filesystem::is_regular_file(candidato, erro))
            return std::move(candidato);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> localizar_launcher() {
    return localizar_launcher(sistema::registro_do_sistema(), sistema::ambiente_do_sistema());
}

} // namespace setup
