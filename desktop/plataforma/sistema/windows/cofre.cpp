/*
 * Reads, writes and deletes generic secrets in the Windows Credential Manager for Cofre. Every
 * operation first runs the entry's names through nomes, which converts them to UTF-16 and checks
 * them against the store's limits. Secrets go into the store as UTF-16 bytes. They come back in
 * buffers made by texto_em_bloco_proprio, as TextoLimpo16 and then TextoLimpo. CredencialLida owns
 * the block that CredReadW allocates, and it wipes the secret before freeing that block. A missing
 * credential is not an error for reading or for deleting.
 */
#include "sistema/cofre.hpp"

#include "sistema/memoria_segura.hpp"
#include "sistema/utf8.hpp"
#include "sistema/windows/texto_windows.hpp"

#include <windows.h>
// after windows.h, which it needs
#include <wincred.h>

namespace sistema {

namespace {

// A credential read from the store; its secret is wiped before the store's buffer is freed.
class CredencialLida {
public:
    CredencialLida() = default;
    // The store's block holds the secret in plain form, so it is zeroed before CredFree hands the
    // memory back.
    ~CredencialLida() {
        if (cred_) {
            zerar_memoria(cred_->CredentialBlob, cred_->CredentialBlobSize);
            CredFree(cred_);
        }
    }
    CredencialLida(const CredencialLida&) = delete;
    CredencialLida& operator=(const CredencialLida&) = delete;
    // CredReadW writes the address of its allocated block through this pointer, and from then on
    // the object owns that block.
    PCREDENTIALW* endereco() { return &cred_; }
    const CREDENTIALW* operator->() const { return cred_; }

private:
    PCREDENTIALW cred_ = nullptr;
};

struct NomesLargos {
    std::wstring alvo, usuario, comentario;
};

// The names as the Credential Manager takes them, within its limits.
orvel::Resultado<NomesLargos> nomes(const EntradaCofre& entrada) {
    auto alvo = windows::nome_largo(entrada.alvo);
    auto usuario = windows::nome_largo(entrada.usuario);
    auto comentario = windows::nome_largo(entrada.comentario);
    if (!alvo || !usuario || !comentario)
        return orvel::erro("nome de credencial inválido");
    // The target is the key of the credential and may not be empty. The user name and the comment
    // may be empty, but each must stay within its own limit.
    if (alvo->empty() || alvo->size() > CRED_MAX_GENERIC_TARGET_NAME_LENGTH ||
        usuario->size() > CRED_MAX_USERNAME_LENGTH || comentario->size() > CRED_MAX_STRING_LENGTH)
        return orvel::erro("nome de credencial fora dos limites");
    return NomesLargos{std::move(*alvo), std::move(*usuario), std::move(*comentario)};
}

// Builds messages such as "CredReadW falhou (erro 5)" from the operation's name and the Win32
// code.
std::string erro_win32(const char* operacao, DWORD codigo) {
    return std::string(operacao) + " falhou (erro " + std::to_string(codigo) + ")";
}

class CofreWindows final : public Cofre {
public:
    orvel::Resultado<std::optional<TextoLimpo>> ler(const EntradaCofre& entrada) const override {
        auto n = nomes(entrada);
        if (!n)
            return orvel::erro(n.erro());
        CredencialLida cred;
        if (!CredReadW(n->alvo.c_str(), CRED_TYPE_GENERIC, 0, cred.endereco())) {
            const DWORD codigo = GetLastError();
            // A missing credential is success with an empty optional, so callers can tell "nothing
            // stored" apart from a failure.
            if (codigo == ERROR_NOT_FOUND)
                return std::optional<TextoLimpo>();
            return orvel::erro(erro_win32("CredReadW", codigo));
        }
        const DWORD tamanho = cred->CredentialBlobSize;
        // The secret is stored as UTF-16 code units of 2 bytes each. An odd size such as 7 bytes
        // cannot be one of those texts; 6 bytes gives 3 units.
        if (tamanho % 2 != 0)
            return orvel::erro("o segredo guardado não é texto UTF-16");
        auto unidades = texto_em_bloco_proprio<TextoLimpo16>(tamanho / 2);
        unidades.resize(tamanho / 2);
        // An empty secret copies nothing, since its blob may be a null pointer.
        if (tamanho > 0)
            CopyMemory(unidades.data(), cred->CredentialBlob, tamanho);
        // One UTF-16 unit never needs more than 3 UTF-8 bytes, and a surrogate pair (2 units)
        // needs 4. A buffer of 3 bytes per unit therefore always fits the result.
        auto texto = texto_em_bloco_proprio<TextoLimpo>(unidades.size() * 3); // the most UTF-8 can take
        // In strict mode an unpaired surrogate rejects the whole secret instead of storing U+FFFD
        // in its place.
        if (!acrescentar_de_utf16(texto, unidades, true))
            return orvel::erro("o segredo guardado não é texto UTF-16");
        return std::optional<TextoLimpo>(std::move(texto));
    }

    orvel::Vazio gravar(const EntradaCofre& entrada, std::string_view segredo) const override {
        auto n = nomes(entrada);
        if (!n)
            return orvel::erro(n.erro());
        // Each UTF-8 sequence of n bytes gives at most n UTF-16 units: 1 byte gives 1 unit, 4
        // bytes give 2. The byte count of the input is therefore enough room.
        auto unidades = texto_em_bloco_proprio<TextoLimpo16>(segredo.size());
        // Ill-formed UTF-8 is refused before anything reaches the store.
        if (!acrescentar_de_utf8(unidades, segredo))
            return orvel::erro("o segredo não é texto UTF-8");
        const std::size_t bytes = unidades.size() * sizeof(char16_t);
        // The limit is checked on the UTF-16 size in bytes, which is the size the store keeps.
        if (bytes > tamanho_maximo_segredo)
            return orvel::erro("o segredo passa do tamanho que o cofre guarda");
        CREDENTIALW cred{};
        cred.Flags = 0;
        cred.Type = CRED_TYPE_GENERIC;
        cred.TargetName = n->alvo.data();
        cred.Comment = n->comentario.data();
        cred.CredentialBlobSize = static_cast<DWORD>(bytes);
        // An empty secret is stored with size 0 and no blob.
        cred.CredentialBlob = bytes > 0 ? reinterpret_cast<LPBYTE>(unidades.data()) : nullptr;
        // CRED_PERSIST_ENTERPRISE keeps the credential across logon sessions, and a roaming
        // profile can carry it to other machines.
        cred.Persist = CRED_PERSIST_ENTERPRISE;
        cred.UserName = n->usuario.data();
        const BOOL ok = CredWriteW(&cred, 0);
        // The error code is read at once, before any other call can overwrite it.
        const DWORD codigo = GetLastError();
        if (!ok)
            return orvel::erro(erro_win32("CredWriteW", codigo));
        return {};
    }

    orvel::Vazio apagar(const EntradaCofre& entrada) const override {
        auto n = nomes(entrada);
        if (!n)
            return orvel::erro(n.erro());
        if (!CredDeleteW(n->alvo.c_str(), CRED_TYPE_GENERIC, 0)) {
            const DWORD codigo = GetLastError();
            // Deleting a credential that does not exist counts as success, so repeating apagar is
            // harmless.
            if (codigo != ERROR_NOT_FOUND)
                return orvel::erro(erro_win32("CredDeleteW", codigo));
        }
        return {};
    }
};

} // namespace

const Cofre& cofre_do_sistema() {
    // Same one-time static as the other platform services: one const instance, built on first
    // call.
    static const CofreWindows cofre;
    return cofre;
}

} // namespace sistema
