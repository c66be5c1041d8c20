#include "preparo/preparo.hpp"

#include "comum/unicode.hpp"
#include "preparo/epic.hpp"
#include "preparo/protocolo.hpp"
#include "preparo/steam_vdf.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

namespace preparo {

namespace fs = std::filesystem;

namespace {

struct LugarSteam {
    sistema::RaizRegistro raiz;
    std::string_view chave;
    std::string_view valor;
};

constexpr std::array<LugarSteam, 3> lugares_steam{{
    {sistema::RaizRegistro::usuario_atual, "Software\\Valve\\Steam", "SteamPath"},
    {sistema::RaizRegistro::maquina_local, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"},
    {sistema::RaizRegistro::maquina_local, "SOFTWARE\\Valve\\Steam", "InstallPath"},
}};

// The whole file; nothing when it cannot be read (a folder, no access, a read error).
std::optional<std::string> ler_arquivo(const fs::path& caminho) {
    try {
        std::ifstream entrada(caminho, std::ios::binary);
        if (!entrada)
            return std::nullopt;
        std::string conteudo((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
        if (entrada.bad())
            return std::nullopt;
        return conteudo;
    } catch (...) {
        return std::nullopt; // the stream buffer throws on a read error (e.g. reading a folder on Linux)
    }
}

bool diretorio_existe(const fs::path& caminho) {
    std::error_code erro;
    return fs::is_directory(caminho, erro); // follows links and reparse points to their target
}

// A path from registry or JSON text; nothing when the text is not well-formed UTF-8.
std::optional<fs::path> caminho_de_texto(std::string_view texto) {
    if (!unicode::utf8_valido(texto))
        return std::nullopt;
    return unicode::caminho_de_utf8(texto);
}

// The extension "item" in any ASCII case: the text after the last "." of the name, a leading "." not
// counting.
bool extensao_item(const fs::path& nome) {
    const auto extensao = nome.extension().native(); // ".item", or empty
    constexpr std::string_view procurada = ".item";
    if (extensao.size() != procurada.size())
        return false;
    for (std::size_t i = 0; i < procurada.size(); ++i) {
        using Unidade = std::make_unsigned_t<fs::path::value_type>;
        const auto c = static_cast<std::uint32_t>(static_cast<Unidade>(extensao[i]));
        if (c > 0x7F || unicode::minuscula_ascii(static_cast<char>(c)) != procurada[i])
            return false;
    }
    return true;
}

} // namespace

nlohmann::ordered_json para_json(const Preparo& preparo) {
    nlohmann::ordered_json resposta = nlohmann::ordered_json::object();
    resposta["jogo"] = preparo.jogo;
    resposta["steam"] = preparo.steam;
    resposta["epic"] = preparo.epic;
    resposta["arcanemp"] = preparo.arcanemp;
    return resposta;
}

bool jogo_na_steam(const sistema::Registro& registro) {
    std::optional<std::string> raiz_texto;
    for (const auto& lugar : lugares_steam) {
        raiz_texto = registro.ler_texto(lugar.raiz, lugar.chave, lugar.valor);
        if (raiz_texto)
            break;
    }
    // The first place with a value decides, even when that value is blank.
    if (!raiz_texto || unicode::aparar(*raiz_texto).empty())
        return false;
    auto raiz = caminho_de_texto(*raiz_texto); // untrimmed
    if (!raiz)
        return false;

    std::string lista = ler_arquivo(*raiz / "steamapps" / "libraryfolders.vdf").value_or("");
    if (!unicode::utf8_valido(lista))
        lista.clear();

    std::vector<fs::path> candidatas;
    for (const auto& biblioteca : steam_vdf::ler_bibliotecas_steam(lista))
        if (auto caminho = caminho_de_texto(biblioteca))
            candidatas.push_back(std::move(*caminho));
    candidatas.push_back(*raiz);

    for (const auto& biblioteca : candidatas)
        if (diretorio_existe(biblioteca / "steamapps" / "common" / "Hogwarts Legacy"))
            return true;
    return false;
}

bool jogo_na_epic(const sistema::Ambiente& ambiente) {
    auto dados = ambiente.caminho("ProgramData");
    if (!dados || dados->empty())
        return false;
    const fs::path epic = *dados / "Epic";

    std::error_code erro;
    fs::directory_iterator entrada(epic / "EpicGamesLauncher" / "Data" / "Manifests", erro);
    if (!erro) {
        for (const fs::directory_iterator fim; entrada != fim; entrada.increment(erro)) {
            if (erro)
                break;
            const fs::path& caminho = entrada->path();
            if (!extensao_item(caminho.filename()))
                continue;
            auto texto = ler_arquivo(caminho);
            if (!texto)
                continue;
            auto pasta = epic::pasta_do_manifesto(*texto);
            if (!pasta)
                continue;
            if (auto local = caminho_de_texto(*pasta); local && diretorio_existe(*local))
                return true;
        }
    }

    auto lista = ler_arquivo(epic / "UnrealEngineLauncher" / "LauncherInstalled.dat");
    if (!lista)
        return false;
    for (const auto& pasta : epic::pastas_da_lista(*lista))
        if (auto local = caminho_de_texto(pasta); local && diretorio_existe(*local))
            return true;
    return false;
}

Preparo conferir_preparo(const sistema::Ambiente& ambiente, const sistema::Registro& registro) {
    Preparo preparo;
    preparo.steam = jogo_na_steam(registro);
    preparo.epic = jogo_na_epic(ambiente); // computed also when Steam has the game
    preparo.arcanemp = protocolo::arcanemp_registrado(registro);
    preparo.jogo = preparo.steam || preparo.epic;
    return preparo;
}

} // namespace preparo
