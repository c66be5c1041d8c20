// The command bridge: one page call as its message arrives, the permission check and the routing to the
// window operations or to the command table. Backends hand every message of a page here.
#pragma once

#include "casca/chamada.hpp"
#include "casca/estado_gerenciado.hpp"
#include "casca/janela.hpp"
#include "casca/permissoes.hpp"
#include "casca/texto_ponte.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace casca {

// The window operations a page may ask for, under the shell's own names.
inline constexpr std::string_view operacao_fechar = "plugin:window|close";
inline constexpr std::string_view operacao_minimizar = "plugin:window|minimize";
inline constexpr std::string_view operacao_arrastar = "plugin:window|start_dragging";

// A page's message: {"comando": "...", "argumentos": {...}}; `argumentos` may be missing (an empty object).
struct Mensagem {
    std::string comando;
    JsonPonte argumentos;
};

// Nothing when the text is not such a message.
std::optional<Mensagem> ler_mensagem(std::string_view texto);

// The text a backend sends back to the page's command function: {"ok":true|false,"valor":<json>}.
TextoPonte envelope_resposta(bool sucesso, std::string_view json);

struct Ponte {
    const Permissoes& permissoes;
    std::shared_ptr<const EstadoGerenciado> estado;
    const TabelaComandos& comandos;

    // Answers the call exactly once (now, or later from a task): the permission check for the window's
    // label and the page's origin first ("Command {} not allowed by ACL"), then a window operation or the
    // command table ("Command {} not found" when neither knows the name). UI thread.
    void receber(Janela& janela, bool origem_local, std::string_view mensagem, Respondedor respondedor) const;
};

} // namespace casca
