#include "link/componente.hpp"

namespace links {

namespace {

class ComponenteAbridor final : public casca::Componente {
public:
    std::string_view nome() const override { return "opener"; }
    orvel::Vazio iniciar(casca::Aplicacao&) override { return {}; }
};

} // namespace

std::unique_ptr<casca::Componente> componente_abridor() {
    return std::make_unique<ComponenteAbridor>();
}

} // namespace links
