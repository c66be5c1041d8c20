#include "preparo/epic.hpp"

#include "comum/unicode.hpp"

namespace epic {

std::string campo_texto_json(const nlohmann::json& valor, std::string_view nome) {
    if (!valor.is_object())
        return "";
    auto membro = valor.find(std::string(nome));
    if (membro == valor.end() || !membro->is_string())
        return "";
    return std::string(unicode::aparar(membro->get_ref<const std::string&>()));
}

std::optional<std::string> entrada_epic_do_jogo(const nlohmann::json& registro) {
    // Lower-casing for the title test: only ASCII letters (and U+212A, U+0130, which fold to "k" and "i",
    // neither of them in "hogwarts legacy") can fold into the searched text, so the ASCII fold finds it
    // exactly where a full Unicode fold would.
    const std::string titulo = unicode::minusculas_ascii(campo_texto_json(registro, "DisplayName"));
    std::string local = campo_texto_json(registro, "InstallLocation");
    if (local.empty())
        return std::nullopt;

    const auto barra = local.find_last_of("\\/");
    const std::string_view nome_pasta =
        barra == std::string::npos ? std::string_view(local) : std::string_view(local).substr(barra + 1);

    const bool do_jogo =
        unicode::iguais_sem_caixa_ascii(nome_pasta, pasta_jogo) ||
        unicode::iguais_sem_caixa_ascii(campo_texto_json(registro, "AppName"), catalogo_jogo) ||
        unicode::iguais_sem_caixa_ascii(campo_texto_json(registro, "MainGameAppName"), catalogo_jogo) ||
        titulo.find(titulo_jogo) != std::string::npos;
    if (!do_jogo)
        return std::nullopt;
    return local;
}

std::optional<nlohmann::json> ler_json(std::string_view texto) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (texto.starts_with(bom))
        texto.remove_prefix(bom.size());
    // The JSON reader would skip a second mark of its own accord; strict JSON does not allow one.
    if (texto.starts_with(bom) || !unicode::utf8_valido(texto))
        return std::nullopt;
    auto valor = nlohmann::json::parse(texto, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    if (valor.is_discarded())
        return std::nullopt;
    return valor;
}

std::optional<std::string> pasta_do_manifesto(std::string_view texto) {
    auto valor = ler_json(texto);
    if (!valor)
        return std::nullopt;
    return entrada_epic_do_jogo(*valor);
}

std::vector<std::string> pastas_da_lista(std::string_view texto) {
    std::vector<std::string> pastas;
    auto valor = ler_json(texto);
    if (!valor || !valor->is_object())
        return pastas;
    auto lista = valor->find("InstallationList");
    if (lista == valor->end() || !lista->is_array())
        return pastas;
    for (const auto& registro : *lista)
        if (auto pasta = entrada_epic_do_jogo(registro))
            pastas.push_back(std::move(*pasta));
    return pastas;
}

} // namespace epic
