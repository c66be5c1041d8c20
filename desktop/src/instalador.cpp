#include "instalador.hpp"

namespace instalador {

std::optional<std::filesystem::path> pasta_dados(const sistema::Ambiente& ambiente) {
    auto local = ambiente.caminho("LOCALAPPDATA");
    if (!local || local->empty())
        return std::nullopt;
    return *local / "OrvelRP";
}

std::optional<std::filesystem::path> pasta_dados() {
    return pasta_dados(sistema::ambiente_do_sistema());
}

} // namespace instalador
