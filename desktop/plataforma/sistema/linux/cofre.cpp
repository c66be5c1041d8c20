#include "sistema/cofre.hpp"

#include "sistema/memoria_segura.hpp"
#include "sistema/texto_utf16.hpp"
#include "sistema/utf8.hpp"

#include <cstdio>
#include <libsecret/secret.h>
#include <memory>

namespace sistema {

namespace {

// One schema for every entry: the target and user names of the Windows credential as attributes.
const SecretSchema* esquema() {
    static const SecretSchema s = {"br.com.orvelrp.Cofre",
                                   SECRET_SCHEMA_NONE,
                                   {{"alvo", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"usuario", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

struct LiberaSenha {
    void operator()(gchar* s) const { secret_password_free(s); } // wipes, then frees
};

// Takes over the error a libsecret call left behind.
class Falha {
public:
    GError** endereco() { return &erro_; }
    ~Falha() {
        if (erro_)
            g_error_free(erro_);
    }
    Falha() = default;
    Falha(const Falha&) = delete;
    Falha& operator=(const Falha&) = delete;
    bool houve() const { return erro_ != nullptr; }
    std::string texto(const char* operacao) const {
        return std::string(operacao) + ": " +
               (erro_ && erro_->message ? erro_->message : "erro desconhecido");
    }

private:
    GError* erro_ = nullptr;
};

// A failure of the store is answered to the page only by the command's fixed text; the reason goes to
// standard error, where a person running the launcher from a terminal sees it. It names the operation and
// carries libsecret's own message (no secret ever stands in either).
orvel::Erro<std::string> relatar(std::string motivo) {
    std::fprintf(stderr, "cofre de credenciais: %s\n", motivo.c_str());
    return orvel::erro(std::move(motivo));
}

bool nomes_validos(const EntradaCofre& e) {
    for (const std::string* t : {&e.alvo, &e.usuario, &e.comentario})
        if (t->find('\0') != std::string::npos || !utf8_para_utf16(*t))
            return false;
    return !e.alvo.empty();
}

class CofreLinux final : public Cofre {
public:
    orvel::Resultado<std::optional<TextoLimpo>> ler(const EntradaCofre& entrada) const override {
        if (!nomes_validos(entrada))
            return orvel::erro("nome de credencial inválido");
        Falha falha;
        std::unique_ptr<gchar, LiberaSenha> senha(secret_password_lookup_sync(
            esquema(), nullptr, falha.endereco(), "alvo", entrada.alvo.c_str(), "usuario",
            entrada.usuario.c_str(), static_cast<const char*>(nullptr)));
        if (falha.houve())
            return relatar(falha.texto("secret_password_lookup_sync"));
        if (!senha)
            return std::optional<TextoLimpo>();
        const std::string_view guardado(senha.get());
        if (!unidades_utf16(guardado))
            return relatar("o segredo guardado não é texto UTF-8");
        return std::optional<TextoLimpo>(copia_limpa(guardado));
    }

    orvel::Vazio gravar(const EntradaCofre& entrada, std::string_view segredo) const override {
        if (!nomes_validos(entrada))
            return orvel::erro("nome de credencial inválido");
        const auto unidades = unidades_utf16(segredo);
        if (!unidades || segredo.find('\0') != std::string_view::npos)
            return orvel::erro("o segredo não é texto UTF-8");
        if (*unidades * sizeof(char16_t) > tamanho_maximo_segredo)
            return orvel::erro("o segredo passa do tamanho que o cofre guarda");
        const TextoLimpo copia = copia_limpa(segredo); // NUL-terminated for libsecret
        const std::string& rotulo = entrada.comentario.empty() ? entrada.alvo : entrada.comentario;
        Falha falha;
        const gboolean ok =
            secret_password_store_sync(esquema(), SECRET_COLLECTION_DEFAULT, rotulo.c_str(), copia.c_str(),
                                       nullptr, falha.endereco(), "alvo", entrada.alvo.c_str(), "usuario",
                                       entrada.usuario.c_str(), static_cast<const char*>(nullptr));
        if (!ok || falha.houve())
            return relatar(falha.texto("secret_password_store_sync"));
        return {};
    }

    orvel::Vazio apagar(const EntradaCofre& entrada) const override {
        if (!nomes_validos(entrada))
            return orvel::erro("nome de credencial inválido");
        Falha falha;
        // False without an error when nothing matched: a missing entry counts as success.
        secret_password_clear_sync(esquema(), nullptr, falha.endereco(), "alvo", entrada.alvo.c_str(),
                                   "usuario", entrada.usuario.c_str(), static_cast<const char*>(nullptr));
        if (falha.houve())
            return relatar(falha.texto("secret_password_clear_sync"));
        return {};
    }
};

} // namespace

const Cofre& cofre_do_sistema() {
    static const CofreLinux cofre;
    return cofre;
}

} // namespace sistema
