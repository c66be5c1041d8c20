#include "sistema/ambiente.hpp"

#include "sistema/windows/texto_windows.hpp"

#include <windows.h>

namespace sistema {

namespace {

// The variable's value; names are matched without regard to case by the system.
std::optional<std::wstring> valor(std::string_view nome) {
    const auto largo = windows::nome_largo(nome);
    if (!largo || largo->empty())
        return std::nullopt;
    std::wstring buffer(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(largo->c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::wstring(); // set to the empty text
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n); // n counts the terminating NUL when the buffer was too small
    }
}

class AmbienteWindows final : public Ambiente {
public:
    std::optional<std::filesystem::path> caminho(std::string_view nome) const override {
        auto v = valor(nome);
        if (!v)
            return std::nullopt;
        return std::filesystem::path(std::move(*v));
    }

    std::optional<std::string> texto(std::string_view nome) const override {
        const auto v = valor(nome);
        if (!v)
            return std::nullopt;
        return windows::estreito(*v);
    }
};

} // namespace

const Ambiente& ambiente_do_sistema() {
    static const AmbienteWindows ambiente;
    return ambiente;
}

} // namespace sistema
