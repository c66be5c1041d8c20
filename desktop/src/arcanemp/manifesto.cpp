// The package manifest: its reader (a SAX reader over the whole document, so that a key given twice is seen
// (a tree would keep only one of them) and the nesting of skipped values stays bounded) and its checks.
#include "arcanemp/instalador.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace instalador {

namespace {

using json = nlohmann::json;

enum class Campo { versao, arquivo, tamanho, sha256, url, outro };

std::optional<Campo> campo_de(std::string_view chave) {
    if (chave == "versao")
        return Campo::versao;
    if (chave == "arquivo")
        return Campo::arquivo;
    if (chave == "tamanho")
        return Campo::tamanho;
    if (chave == "sha256")
        return Campo::sha256;
    if (chave == "url")
        return Campo::url;
    return std::nullopt;
}

class LeitorManifesto final : public nlohmann::json_sax<json> {
public:
    Manifesto manifesto;

    bool completo() const {
        if (forma_ == Forma::objeto)
            return std::all_of(vistos_.begin(), vistos_.end(), [](bool v) { return v; });
        return forma_ == Forma::lista && indice_ == 5;
    }

    bool null() override { return escalar(); }
    bool boolean(bool) override { return escalar(); }
    bool number_integer(number_integer_t) override { return escalar(); }
    bool number_unsigned(number_unsigned_t valor) override {
        auto campo = proximo_campo();
        if (!campo)
            return false;
        if (*campo == Campo::tamanho) {
            manifesto.tamanho = valor;
            return true;
        }
        return *campo == Campo::outro;
    }
    bool number_float(number_float_t, const string_t&) override { return escalar(); }
    bool string(string_t& valor) override {
        auto campo = proximo_campo();
        if (!campo)
            return false;
        switch (*campo) {
        case Campo::versao:
            manifesto.versao = std::move(valor);
            return true;
        case Campo::arquivo:
            manifesto.arquivo = std::move(valor);
            return true;
        case Campo::sha256:
            manifesto.sha256 = std::move(valor);
            return true;
        case Campo::url:
            manifesto.url = std::move(valor);
            return true;
        case Campo::outro:
            return true;
        case Campo::tamanho:
            return false;
        }
        return false;
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return abrir(Forma::objeto); }
    bool key(string_t& chave) override {
        if (profundidade_ != 1)
            return true; // a key of a skipped value
        auto campo = campo_de(chave);
        if (!campo) {
            chave_ = Campo::outro;
            return true;
        }
        auto& visto = vistos_[static_cast<std::size_t>(*campo)];
        if (visto)
            return false; // the same key twice
        visto = true;
        chave_ = *campo;
        return true;
    }
    bool end_object() override { return fechar(); }
    bool start_array(std::size_t) override { return abrir(Forma::lista); }
    bool end_array() override { return fechar(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    enum class Forma { nenhuma, objeto, lista };

    // The field that a value at the top level of the document's container fills; nothing when no value may
    // stand there. Values below the top level are skipped (Campo::outro).
    std::optional<Campo> proximo_campo() {
        if (profundidade_ == 0)
            return std::nullopt; // the document itself must be an object or an array
        if (profundidade_ > 1)
            return Campo::outro;
        if (forma_ == Forma::objeto)
            return chave_;
        if (indice_ >= 5)
            return std::nullopt; // more than five elements
        return static_cast<Campo>(indice_++);
    }

    bool escalar() {
        auto campo = proximo_campo();
        return campo && *campo == Campo::outro;
    }

    bool abrir(Forma forma) {
        if (profundidade_ == 0) {
            forma_ = forma;
            profundidade_ = 1;
            return true;
        }
        // A container is never one of the five values; below an unknown key it is skipped.
        auto campo = proximo_campo();
        if (!campo || *campo != Campo::outro)
            return false;
        return ++profundidade_ <= profundidade_maxima_manifesto;
    }

    bool fechar() {
        --profundidade_;
        return true;
    }

    Forma forma_ = Forma::nenhuma;
    int profundidade_ = 0;
    std::size_t indice_ = 0;
    Campo chave_ = Campo::outro;
    std::array<bool, 5> vistos_{};
};

bool digito(char c) {
    return c >= '0' && c <= '9';
}

bool versao_valida(std::string_view versao) {
    int partes = 0;
    std::size_t inicio = 0;
    for (;;) {
        std::size_t ponto = versao.find('.', inicio);
        std::string_view parte =
            versao.substr(inicio, ponto == std::string_view::npos ? std::string_view::npos : ponto - inicio);
        if (parte.empty() || parte.size() > 6 || !std::all_of(parte.begin(), parte.end(), digito))
            return false;
        ++partes;
        if (ponto == std::string_view::npos)
            break;
        inicio = ponto + 1;
    }
    return partes == 3;
}

} // namespace

std::optional<Manifesto> ler_manifesto(std::string_view texto) {
    // Nothing but the four JSON blanks may stand before the value (no byte-order mark either).
    if (texto.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    LeitorManifesto leitor;
    try {
        if (!json::sax_parse(texto, &leitor, json::input_format_t::json, true, false) || !leitor.completo())
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return std::move(leitor.manifesto);
}

bool manifesto_valido(const Manifesto& m) {
    if (!versao_valida(m.versao))
        return false;
    const std::string arquivo = "ArcaneMP-" + m.versao + ".zip";
    if (m.arquivo != arquivo)
        return false;
    if (m.url != "/launcher/arcanemp/" + arquivo)
        return false;
    if (m.tamanho == 0)
        return false;
    if (m.sha256.size() != 64)
        return false;
    return std::all_of(m.sha256.begin(), m.sha256.end(),
                       [](char c) { return digito(c) || (c >= 'a' && c <= 'f'); });
}

std::string membro_cliente(std::string_view arquivo) {
    while (arquivo.ends_with(".zip"))
        arquivo.remove_suffix(4);
    return std::string(arquivo) + "/client";
}

} // namespace instalador
