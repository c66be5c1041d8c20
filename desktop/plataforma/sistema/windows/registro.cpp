#include "sistema/registro.hpp"

#include "sistema/windows/texto_windows.hpp"

#include <vector>
#include <windows.h>

namespace sistema {

namespace {

class Chave {
public:
    Chave() = default;
    ~Chave() {
        if (chave_)
            RegCloseKey(chave_);
    }
    Chave(const Chave&) = delete;
    Chave& operator=(const Chave&) = delete;
    HKEY* endereco() { return &chave_; }
    HKEY get() const { return chave_; }

private:
    HKEY chave_ = nullptr;
};

HKEY raiz_win32(RaizRegistro raiz) {
    switch (raiz) {
    case RaizRegistro::usuario_atual:
        return HKEY_CURRENT_USER;
    case RaizRegistro::maquina_local:
        return HKEY_LOCAL_MACHINE;
    case RaizRegistro::classes:
        return HKEY_CLASSES_ROOT;
    }
    return nullptr;
}

REGSAM visao_win32(VisaoRegistro visao) {
    switch (visao) {
    case VisaoRegistro::bits32:
        return KEY_WOW64_32KEY;
    case VisaoRegistro::bits64:
        return KEY_WOW64_64KEY;
    case VisaoRegistro::padrao:
        break;
    }
    return 0;
}

class RegistroWindows final : public Registro {
public:
    std::optional<std::string> ler_texto(RaizRegistro raiz, std::string_view subchave, std::string_view nome,
                                         VisaoRegistro visao) const override {
        const auto caminho = windows::nome_largo(subchave);
        const auto valor = windows::nome_largo(nome);
        if (!caminho || !valor)
            return std::nullopt;
        Chave chave;
        if (RegOpenKeyExW(raiz_win32(raiz), caminho->c_str(), 0, KEY_READ | visao_win32(visao),
                          chave.endereco()) != ERROR_SUCCESS)
            return std::nullopt;
        // The empty name reads the key's default value.
        const wchar_t* nome_valor = valor->empty() ? nullptr : valor->c_str();
        std::vector<std::uint8_t> bytes(256);
        for (;;) {
            DWORD tipo = 0;
            DWORD tamanho = static_cast<DWORD>(bytes.size());
            const LSTATUS r =
                RegQueryValueExW(chave.get(), nome_valor, nullptr, &tipo, bytes.data(), &tamanho);
            if (r == ERROR_MORE_DATA) {
                bytes.resize(static_cast<std::size_t>(tamanho) + 2);
                continue;
            }
            if (r != ERROR_SUCCESS)
                return std::nullopt;
            bytes.resize(tamanho);
            return decodificar_texto_registro(tipo, bytes);
        }
    }
};

} // namespace

const Registro& registro_do_sistema() {
    static const RegistroWindows registro;
    return registro;
}

} // namespace sistema
