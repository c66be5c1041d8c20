// A page's command call as the shell hands it to a command table, and its one answer.
#pragma once

#include "casca/estado_gerenciado.hpp"
#include "casca/texto_ponte.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace casca {

// Delivers exactly one answer to the page, from any thread; the shell hands it to the UI thread.
// A success carries a compact JSON value, a rejection a JSON string. Later answers are ignored.
class Respondedor {
public:
    // `sucesso`, then the compact JSON text of the value (success) or of the message string (rejection).
    using Entrega = std::function<void(bool sucesso, TextoPonte json)>;

    Respondedor() = default;
    explicit Respondedor(Entrega entrega);
    Respondedor(Respondedor&&) noexcept = default;
    Respondedor& operator=(Respondedor&&) noexcept = default;
    ~Respondedor(); // a call dropped without an answer is rejected, so no page promise hangs

    void resolver(const nlohmann::json& valor);
    // A success whose record keeps its keys in the order they were written.
    void resolver_registro(const nlohmann::ordered_json& registro);
    // A success whose value is the JSON string of `texto`, made in wiped blocks only: for a secret.
    void resolver_texto(std::string_view texto);
    void rejeitar(std::string_view mensagem);
    bool respondido() const { return !entrega_; }

private:
    Entrega entrega_;
};

struct Chamada {
    std::string comando;
    JsonPonte argumentos; // the JSON object of named arguments
    std::shared_ptr<const EstadoGerenciado> estado;
    Respondedor respondedor;

    // The string under `chave`, as a wiped text (an argument may be the sign-in token). When it is absent or
    // not a string the call is rejected with the shell's argument message ("invalid args `{}` for command
    // `{}`: {}") and nothing is returned.
    std::optional<TextoPonte> argumento_texto(std::string_view chave);

    // The managed record of type T. When it was never placed the call is rejected with the shell's
    // message ("state not managed for field `estado` on command `{}`. ...") and nothing is returned.
    template <class T> T* estado_de() {
        T* valor = estado ? estado->tentar<T>() : nullptr;
        if (!valor)
            rejeitar_estado_ausente();
        return valor;
    }

private:
    void rejeitar_estado_ausente();
};

// A command table: true when it knows the name (the call is then answered or a task will answer it),
// false to leave the call to the shell, which rejects it with "Command {} not found".
using TabelaComandos = std::function<bool(Chamada&)>;

} // namespace casca
