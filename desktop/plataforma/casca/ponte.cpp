/*
 * Parses a page's message, checks it against the permission set and dispatches it, answering
 * through the Respondedor. Names are screened first: only "plugin:" operations and the
 * application's own commands go further. The grant list then decides. The three window operations
 * are handled here, and anything else goes to the command table.
 */
#include "casca/ponte.hpp"

#include "casca/json_ponte.hpp"

namespace casca {

// Any text other than an object with a string "comando" yields nothing. "argumentos" is taken as
// it is, of any JSON type, and becomes an empty object when absent.
std::optional<Mensagem> ler_mensagem(std::string_view texto) {
    auto documento = ler_json_ponte(texto);
    if (!documento || !documento->is_object())
        return std::nullopt;
    auto comando = documento->find("comando");
    if (comando == documento->end() || !comando->is_string())
        return std::nullopt;
    const auto& nome = comando->get_ref<const TextoPonte&>();
    Mensagem mensagem{std::string(nome.data(), nome.size()), JsonPonte::object()};
    if (auto argumentos = documento->find("argumentos"); argumentos != documento->end())
        mensagem.argumentos = std::move(*argumentos);
    return mensagem;
}

// The value text is spliced in unchanged, so json must already be JSON text. For example, false
// with "\"x\"" gives {"ok":false,"valor":"x"}.
TextoPonte envelope_resposta(bool sucesso, std::string_view json) {
    std::string_view inicio = sucesso ? R"({"ok":true,"valor":)" : R"({"ok":false,"valor":)";
    TextoPonte texto;
    texto.reserve(inicio.size() + json.size() + 1);
    texto += inicio;
    texto += json;
    texto += '}';
    return texto;
}

namespace {

// Window operations answer null on success and reject with the operation's error text on failure.
void responder_operacao(orvel::Vazio resultado, Respondedor& respondedor) {
    if (resultado)
        respondedor.resolver(nullptr);
    else
        respondedor.rejeitar(resultado.erro());
}

} // namespace

void Ponte::receber(Janela& janela, bool origem_local, std::string_view texto,
                    Respondedor respondedor) const {
    auto mensagem = ler_mensagem(texto);
    if (!mensagem) {
        respondedor.rejeitar("invalid command message");
        return;
    }
    const std::string& comando = mensagem->comando;

    // A "plugin:" name that passes the ACL but is none of the three operations ends as "not found"
    // below, because the command table is skipped for it.
    const bool operacao_da_casca = comando.starts_with("plugin:");
    if (!operacao_da_casca && !permissoes.comando_da_aplicacao(comando)) {
        // Not a command of the application: the table is never asked about it.
        respondedor.rejeitar("Command " + comando + " not found");
        return;
    }
    if (!permissoes.permitido(comando, janela.rotulo(), origem_local)) {
        respondedor.rejeitar("Command " + comando + " not allowed by ACL");
        return;
    }

    if (comando == operacao_fechar) {
        // The answer goes first: the page that asked is gone with the window.
        respondedor.resolver(nullptr);
        (void)janela.fechar();
        return;
    }
    if (comando == operacao_minimizar)
        return responder_operacao(janela.minimizar(), respondedor);
    if (comando == operacao_arrastar)
        return responder_operacao(janela.iniciar_arraste(), respondedor);

    // The respondedor moves into the call, so the command, or a task it starts, owns the single
    // answer.
    Chamada chamada{comando, std::move(mensagem->argumentos), estado, std::move(respondedor)};
    bool conhecido = false;
    // The table returns whether it knew the name. An empty table leaves conhecido false.
    if (!operacao_da_casca && comandos) {
        try {
            conhecido = comandos(chamada);
        } catch (...) {
            // No exception crosses the bridge; a call that was not answered yet fails.
            chamada.respondedor.rejeitar("command " + comando + " failed");
            return;
        }
    }
    if (!conhecido)
        chamada.respondedor.rejeitar("Command " + comando + " not found");
}

} // namespace casca
