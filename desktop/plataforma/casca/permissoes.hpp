// The permission set: which command a page may call from which window. Capabilities (JSON text) name
// permissions; resolving them gives the grant list that the shell checks on every call.
#pragma once

#include "resultado.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace casca {

struct Concessao {
    std::string comando;              // a command name, or a shell operation such as "plugin:window|close"
    std::vector<std::string> janelas; // window label patterns ("*" matches any run of characters)
    bool local = true;                // granted to pages served from the asset table
    bool negado = false;
};

class Permissoes {
public:
    // `comandos`: the application's own commands; each gets "allow-" and "deny-" permissions named after it
    // with every "_" replaced by "-".
    explicit Permissoes(std::vector<std::string> comandos);

    // Resolves one capability: {"identifier", "windows": [...], "local": true, "permissions": [...]}.
    // Permission names: "allow-…"/"deny-…" for the application's commands and "core:window:allow-…"/
    // "core:window:deny-…" for window operations. An unknown name or malformed text refuses the whole
    // capability and leaves the set unchanged.
    orvel::Vazio adicionar_capacidade(std::string_view json);

    // Allowed when a grant for the command matches the window label and the origin, and no denial does.
    bool permitido(std::string_view comando, std::string_view rotulo_janela, bool origem_local) const;

    const std::vector<Concessao>& concessoes() const { return concessoes_; }

    // True for the application's own commands (those with allow-/deny- permissions). The shell checks the
    // grant list for these and for its own operations ("plugin:…"); any other name is "not found" without
    // reaching the command table.
    bool comando_da_aplicacao(std::string_view comando) const;

private:
    std::vector<std::string> comandos_;
    std::vector<Concessao> concessoes_;
};

// True when `rotulo` matches the label pattern, where "*" stands for any run of characters.
bool rotulo_casa(std::string_view padrao, std::string_view rotulo);

} // namespace casca
