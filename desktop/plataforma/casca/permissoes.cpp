/*
 * Turns capability JSON into a flat grant list and answers permission checks against it. The
 * constructor fixes the application's command names. adicionar_capacidade resolves each permission
 * name either to a "plugin:window|…" operation or to one of those commands, and appends grants
 * only after the whole capability has resolved. permitido scans every grant for the command,
 * origin and window label; a matching denial wins over any allow, whatever their order.
 */
#include "casca/permissoes.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace casca {

namespace {

// Gives a command name its permission spelling: "ler_token" becomes "ler-token", so
// "allow-ler-token" finds it.
std::string com_hifens(std::string nome) {
    std::replace(nome.begin(), nome.end(), '_', '-');
    return nome;
}

// Works the other way round for window operations: "core:window:allow-start-dragging" yields
// "start_dragging", which becomes "plugin:window|start_dragging".
std::string com_sublinhados(std::string nome) {
    std::replace(nome.begin(), nome.end(), '-', '_');
    return nome;
}

// Permissions are resolved into this list before anything is stored, so a bad name later in a
// capability also discards the earlier ones.
struct Resolvida {
    std::string comando;
    bool negado;
};

} // namespace

Permissoes::Permissoes(std::vector<std::string> comandos) : comandos_(std::move(comandos)) {}

// Matches with backtracking on "*" alone. After a mismatch that follows a star, the star takes one
// more character and matching resumes just past it. For example, "main*" against "main-2" consumes
// "main", the star takes "-2", and the trailing-star loop leaves p at the end, so it matches.
// "main" against "main-2" fails because no star remains. An empty pattern matches only an empty
// label.
bool rotulo_casa(std::string_view padrao, std::string_view rotulo) {
    // Iterative glob with "*" only.
    std::size_t p = 0, r = 0, estrela = std::string_view::npos, marca = 0;
    while (r < rotulo.size()) {
        if (p < padrao.size() && padrao[p] == '*') {
            estrela = p++;
            marca = r;
        } else if (p < padrao.size() && padrao[p] == rotulo[r]) {
            ++p;
            ++r;
        } else if (estrela != std::string_view::npos) {
            p = estrela + 1;
            r = ++marca;
        } else {
            return false;
        }
    }
    while (p < padrao.size() && padrao[p] == '*')
        ++p;
    return p == padrao.size();
}

orvel::Vazio Permissoes::adicionar_capacidade(std::string_view json) {
    // The third argument false makes malformed text a discarded value instead of an exception.
    auto documento = nlohmann::json::parse(json, nullptr, false);
    if (documento.is_discarded() || !documento.is_object())
        return orvel::erro(std::string("capability is not a JSON object"));
    // A missing key gets a null default, which fails the type checks below. "local" instead
    // defaults to true, so a capability that omits it grants only pages of local origin.
    const auto identificador = documento.value("identifier", nlohmann::json());
    const auto janelas = documento.value("windows", nlohmann::json());
    const auto permissoes = documento.value("permissions", nlohmann::json());
    const auto local = documento.value("local", nlohmann::json(true));
    if (!identificador.is_string() || !janelas.is_array() || !permissoes.is_array() || !local.is_boolean())
        return orvel::erro(std::string("capability needs identifier, windows and permissions"));

    std::vector<std::string> rotulos;
    for (const auto& j : janelas) {
        if (!j.is_string())
            return orvel::erro(std::string("window labels must be strings"));
        rotulos.push_back(j.get<std::string>());
    }

    std::vector<Resolvida> resolvidas;
    for (const auto& p : permissoes) {
        if (!p.is_string())
            return orvel::erro(std::string("permission names must be strings"));
        const std::string nome = p.get<std::string>();
        const std::string janela = "core:window:";
        if (nome.starts_with(janela + "allow-") || nome.starts_with(janela + "deny-")) {
            const bool negado = nome.starts_with(janela + "deny-");
            // The 5 and 6 are the lengths of "deny-" and "allow-". An empty suffix is refused; any
            // other suffix becomes a "plugin:window|…" grant.
            const std::string operacao = nome.substr(janela.size() + (negado ? 5 : 6));
            if (operacao.empty())
                return orvel::erro("unknown permission " + nome);
            resolvidas.push_back({"plugin:window|" + com_sublinhados(operacao), negado});
            continue;
        }
        const bool negado = nome.starts_with("deny-");
        if (!negado && !nome.starts_with("allow-"))
            return orvel::erro("unknown permission " + nome);
        const std::string alvo = nome.substr(negado ? 5 : 6);
        // Each command is compared in hyphenated form, so the first listed command whose
        // hyphenated name equals the target is the one granted.
        auto comando = std::find_if(comandos_.begin(), comandos_.end(),
                                    [&](const std::string& c) { return com_hifens(c) == alvo; });
        if (comando == comandos_.end())
            return orvel::erro("unknown permission " + nome);
        resolvidas.push_back({*comando, negado});
    }

    // Reached only when every permission resolved. Each grant gets its own copy of the window
    // patterns and the capability's single local flag.
    for (auto& r : resolvidas)
        concessoes_.push_back({std::move(r.comando), rotulos, local.get<bool>(), r.negado});
    return {};
}

bool Permissoes::comando_da_aplicacao(std::string_view comando) const {
    return std::find(comandos_.begin(), comandos_.end(), comando) != comandos_.end();
}

bool Permissoes::permitido(std::string_view comando, std::string_view rotulo_janela,
                           bool origem_local) const {
    bool concedido = false;
    for (const auto& c : concessoes_) {
        // A grant covers only the origin it was made for: local grants never apply to remote
        // pages, and remote grants never apply to local ones.
        if (c.comando != comando || (c.local && !origem_local) || (!c.local && origem_local))
            continue;
        if (!std::any_of(c.janelas.begin(), c.janelas.end(),
                         [&](const std::string& p) { return rotulo_casa(p, rotulo_janela); }))
            continue;
        // Returning at the first matching denial makes deny win wherever it sits in the list. With
        // no matching grant at all, the result is false.
        if (c.negado)
            return false;
        concedido = true;
    }
    return concedido;
}

} // namespace casca
