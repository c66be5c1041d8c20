#include "sistema/registro.hpp"

namespace sistema {

namespace {

// Linux has no registry: every value is missing.
class RegistroLinux final : public Registro {
public:
    std::optional<std::string> ler_texto(RaizRegistro, std::string_view, std::string_view,
                                         VisaoRegistro) const override {
        return std::nullopt;
    }
};

} // namespace

const Registro& registro_do_sistema() {
    static const RegistroLinux registro;
    return registro;
}

} // namespace sistema
