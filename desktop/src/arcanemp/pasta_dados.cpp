#include "arcanemp/pasta_dados.hpp"

namespace instalador {

namespace fs = std::filesystem;

std::optional<fs::path> pasta_dados(const sistema::Ambiente& ambiente) {
    auto local = ambiente.caminho("LOCALAPPDATA");
    if (!local || local->empty())
        return std::nullopt;
    return *local / "OrvelRP";
}

std::optional<fs::path> pasta_dados() {
    return pasta_dados(sistema::ambiente_do_sistema());
}

} // namespace instalador
