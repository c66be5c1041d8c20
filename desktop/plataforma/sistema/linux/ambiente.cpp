/*
 * Reads the process environment with getenv, through valor, which refuses empty names and names
 * holding a NUL. caminho hands back any set value's raw bytes as a path.
 */
#include "sistema/ambiente.hpp"

#include "sistema/texto_utf16.hpp"

#include <cstdlib>
#include <string>

namespace sistema {

namespace {

const char* valor(std::string_view nome) {
    if (nome.empty() || nome.find('\0') != std::string_view::npos)
        return nullptr;
    return std::getenv(std::string(nome).c_str());
}

class AmbienteLinux final : public Ambiente {
public:
    std::optional<std::filesystem::path> caminho(std::string_view nome) const override {
        const char* v = valor(nome);
        if (!v)
            return std::nullopt;
        return std::filesystem::path(std::string(v));
    }

    std::optional<std::string> texto(std::string_view nome) const override {
        const char* v = valor(nome);
        // texto refuses a value that utf8_para_utf16 cannot convert, though caminho accepts the
        // same value.
        if (!v || !utf8_para_utf16(v))
            return std::nullopt;
        return std::string(v);
    }
};

} // namespace

const Ambiente& ambiente_do_sistema() {
    static const AmbienteLinux ambiente;
    return ambiente;
}

} // namespace sistema
