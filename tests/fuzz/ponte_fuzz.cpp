// The bridge on arbitrary page messages, from a recording window ("main" or another label, local or not):
// the envelope reader, the permission check, the window operations and a command table whose commands
// read their arguments as the launcher's do (the token commands and the link opener on fakes, a command on
// managed state, one whose state is missing, one that throws). Never crash; exactly one answer per message,
// valid JSON, a rejection always a JSON string; nothing runs that the window may not call, nothing is stored
// but a string `token`, nothing opened but an admitted `url`. The bridge's JSON reader reads every document
// exactly as nlohmann's parser does, but for nesting deeper than its limit and for a zero byte.
#include "apoio_fuzz.hpp"
#include "casca/guardado.hpp"
#include "casca/json_ponte.hpp"
#include "casca/ponte.hpp"
#include "link/link.hpp"
#include "native/janela_falsa.hpp"
#include "token/token.hpp"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using apoio_fuzz::conferir;

struct CofreFalso final : sistema::Cofre {
    mutable std::optional<std::string> guardado;
    orvel::Resultado<std::optional<sistema::TextoLimpo>> ler(const sistema::EntradaCofre&) const override {
        if (!guardado)
            return std::optional<sistema::TextoLimpo>();
        return std::optional<sistema::TextoLimpo>(std::in_place, *guardado);
    }
    orvel::Vazio gravar(const sistema::EntradaCofre&, std::string_view segredo) const override {
        guardado = std::string(segredo);
        return {};
    }
    orvel::Vazio apagar(const sistema::EntradaCofre&) const override {
        guardado.reset();
        return {};
    }
};

struct AbridorFalso final : sistema::AbridorLinks {
    mutable std::vector<std::string> abertos;
    bool abrir(std::string_view url) const override {
        abertos.emplace_back(url);
        return true;
    }
};

struct Progresso {
    int passos = 0;
};

const std::vector<std::string> comandos_do_teste = {"token_gravar", "token_ler",  "abrir_link",
                                                    "progresso",    "sem_estado", "falha"};

casca::Permissoes permissoes_do_teste() {
    casca::Permissoes permissoes(comandos_do_teste);
    const auto ok = permissoes.adicionar_capacidade(R"({"identifier":"p","windows":["main"],"permissions":[
        "allow-token-gravar","allow-token-ler","allow-abrir-link","allow-progresso","allow-sem-estado",
        "allow-falha","core:window:allow-close","core:window:allow-minimize",
        "core:window:allow-start-dragging"]})");
    conferir(ok.ok());
    return permissoes;
}

struct Mundo {
    casca::Permissoes permissoes = permissoes_do_teste();
    CofreFalso cofre;
    AbridorFalso abridor;
    std::vector<std::string> chamados;
    casca::TabelaComandos tabela = [this](casca::Chamada& chamada) {
        chamados.push_back(chamada.comando);
        if (chamada.comando == "token_gravar")
            token::responder_gravar(chamada, cofre);
        else if (chamada.comando == "token_ler")
            token::responder_ler(chamada, cofre);
        else if (chamada.comando == "abrir_link")
            links::responder_abrir_link(chamada, abridor);
        else if (chamada.comando == "progresso") {
            if (auto* estado = chamada.estado_de<casca::Guardado<Progresso>>())
                chamada.respondedor.resolver(estado->alterar([](Progresso& p) { return ++p.passos; }));
        } else if (chamada.comando == "sem_estado") {
            if (chamada.estado_de<casca::Guardado<int>>())
                std::abort(); // never placed
        } else if (chamada.comando == "falha")
            throw std::runtime_error("corpo falhou");
        else
            return false;
        return true;
    };
    std::shared_ptr<casca::EstadoGerenciado> estado = [] {
        auto estado = std::make_shared<casca::EstadoGerenciado>();
        estado->gerenciar(std::make_shared<casca::Guardado<Progresso>>());
        return estado;
    }();
    casca::Ponte ponte{permissoes, estado, tabela};
};

Mundo& mundo() {
    static Mundo m;
    return m;
}

int profundidade(const nlohmann::json& valor) {
    int maior = 0;
    if (valor.is_structured())
        for (const auto& item : valor)
            maior = std::max(maior, profundidade(item));
    return valor.is_structured() ? maior + 1 : 0;
}

// The bridge's reader against nlohmann's on the same text. A zero byte is never part of a JSON document
// (nlohmann's parser takes it for the end of the input and ignores what follows; the bridge refuses it).
void conferir_leitor(std::string_view texto) {
    const auto nosso = casca::ler_json_ponte(texto);
    if (texto.find('\0') != std::string_view::npos) {
        conferir(!nosso);
        return;
    }
    const auto deles = nlohmann::json::parse(texto, nullptr, false);
    if (deles.is_discarded()) {
        conferir(!nosso);
        return;
    }
    if (!nosso) {
        conferir(profundidade(deles) > casca::profundidade_maxima_json_ponte);
        return;
    }
    conferir(nlohmann::json(*nosso).dump() == deles.dump());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    conferir_leitor(texto);

    Mundo& m = mundo();
    m.chamados.clear();
    m.abridor.abertos.clear();
    m.cofre.guardado = "antes";
    teste::JanelaFalsa janela(tamanho % 2 == 0 ? "main" : "outra");
    const bool local = tamanho % 3 != 0;

    int respostas = 0;
    bool sucesso = false;
    std::string resposta;
    m.ponte.receber(janela, local, texto, casca::Respondedor([&](bool ok, casca::TextoPonte json) {
                        ++respostas;
                        sucesso = ok;
                        resposta.assign(json.data(), json.size());
                    }));
    conferir(respostas == 1);

    // The answer and its envelope are JSON; a rejection is a string.
    const auto valor = nlohmann::json::parse(resposta, nullptr, false);
    conferir(!valor.is_discarded() && (sucesso || valor.is_string()));
    const auto envelope = nlohmann::json::parse(casca::envelope_resposta(sucesso, resposta), nullptr, false);
    conferir(envelope.is_object() && envelope.size() == 2 && envelope["ok"] == sucesso &&
             envelope["valor"] == valor);

    // Only what the window may call runs.
    const auto mensagem = casca::ler_mensagem(texto);
    const bool permitido =
        mensagem && m.permissoes.permitido(mensagem->comando, janela.rotulo(), local) &&
        (mensagem->comando.starts_with("plugin:") || m.permissoes.comando_da_aplicacao(mensagem->comando));
    conferir(m.chamados.size() <= 1);
    if (!m.chamados.empty())
        conferir(permitido && m.chamados[0] == mensagem->comando);
    if (!janela.registro.empty())
        conferir(permitido && janela.registro.size() == 1 && mensagem->comando.starts_with("plugin:window|"));

    // Nothing stored but a string token, nothing opened but an admitted address.
    const auto argumento = [&](const char* chave) -> std::optional<std::string> {
        if (!permitido || !mensagem->argumentos.is_object())
            return std::nullopt;
        const auto achado = mensagem->argumentos.find(casca::TextoPonte(chave));
        if (achado == mensagem->argumentos.end() || !achado->is_string())
            return std::nullopt;
        const auto& texto = achado->get_ref<const casca::TextoPonte&>();
        return std::string(texto.data(), texto.size());
    };
    if (m.cofre.guardado != "antes") {
        const auto token = argumento("token");
        conferir(mensagem->comando == "token_gravar" && token && m.cofre.guardado == *token);
    }
    if (!m.abridor.abertos.empty()) {
        const auto url = argumento("url");
        conferir(mensagem->comando == "abrir_link" && url && m.abridor.abertos == std::vector{*url} &&
                 links::link_permitido(*url));
    }
    return 0;
}
