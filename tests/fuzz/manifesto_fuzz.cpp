// The package manifest reader and its checks on arbitrary bytes: never crash, never throw. What the reader
// takes is a JSON document that nlohmann's own parser reads to the same five values; a manifest written back
// in either form reads back the same; and a manifest that passes the checks names only paths and addresses
// of letters, digits, ".", "-" and "/", with the member filter its file name gives.
#include "apoio_fuzz.hpp"
#include "arcanemp/instalador.hpp"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

namespace {

using apoio_fuzz::conferir;

bool mesmo(const instalador::Manifesto& a, const instalador::Manifesto& b) {
    return a.versao == b.versao && a.arquivo == b.arquivo && a.tamanho == b.tamanho && a.sha256 == b.sha256 &&
           a.url == b.url;
}

bool caractere_seguro(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '/';
}

bool so_seguros(std::string_view texto) {
    for (char c : texto)
        if (!caractere_seguro(c))
            return false;
    return true;
}

// The manifest as nlohmann's parser reads the same text: an object or an array of the five values.
void conferir_com_nlohmann(std::string_view texto, const instalador::Manifesto& lido) {
    const auto documento = nlohmann::json::parse(texto, nullptr, false);
    conferir(!documento.is_discarded());
    instalador::Manifesto outro;
    if (documento.is_object()) {
        outro.versao = documento.at("versao").get<std::string>();
        outro.arquivo = documento.at("arquivo").get<std::string>();
        conferir(documento.at("tamanho").is_number_unsigned());
        outro.tamanho = documento.at("tamanho").get<std::uint64_t>();
        outro.sha256 = documento.at("sha256").get<std::string>();
        outro.url = documento.at("url").get<std::string>();
    } else {
        conferir(documento.is_array() && documento.size() == 5);
        outro.versao = documento[0].get<std::string>();
        outro.arquivo = documento[1].get<std::string>();
        conferir(documento[2].is_number_unsigned());
        outro.tamanho = documento[2].get<std::uint64_t>();
        outro.sha256 = documento[3].get<std::string>();
        outro.url = documento[4].get<std::string>();
    }
    conferir(mesmo(lido, outro));
}

void conferir_ida_e_volta(const instalador::Manifesto& m) {
    const nlohmann::json objeto = {{"versao", m.versao},
                                   {"arquivo", m.arquivo},
                                   {"tamanho", m.tamanho},
                                   {"sha256", m.sha256},
                                   {"url", m.url}};
    const nlohmann::json lista = {m.versao, m.arquivo, m.tamanho, m.sha256, m.url};
    for (const auto& forma : {objeto, lista}) {
        const auto de_novo =
            instalador::ler_manifesto(forma.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
        conferir(de_novo && mesmo(*de_novo, m));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    const auto manifesto = instalador::ler_manifesto(texto);
    if (!manifesto)
        return 0;
    conferir_com_nlohmann(texto, *manifesto);
    conferir_ida_e_volta(*manifesto);
    if (!instalador::manifesto_valido(*manifesto))
        return 0;
    conferir(manifesto->tamanho > 0);
    conferir(so_seguros(manifesto->versao) && so_seguros(manifesto->arquivo) && so_seguros(manifesto->url));
    conferir(manifesto->url.find("..") == std::string::npos);
    conferir(instalador::membro_cliente(manifesto->arquivo) == "ArcaneMP-" + manifesto->versao + "/client");
    return 0;
}
