// The single-instance guard: the first start of the program keeps running; a second start hands its
// working directory and command-line arguments to the first and exits with code 0.
//
// Names come from the application identifier: "<id>-sim" (Windows: named mutex; Linux: lock file),
// "<id>-sic" (Windows: class of the hidden message window; Linux: Unix socket), "<id>-siw" (Windows: that
// window's title). A second start looks for the first's receiver 40 times, 25 ms apart, then gives up;
// once found it waits up to 10,000 ms for the hand-over to be taken.
#pragma once

#include "casca/aplicacao.hpp"
#include "casca/entrega_instancia.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace casca {

// Identifier of the hand-over data (WM_COPYDATA's dwData on Windows).
inline constexpr std::uintptr_t identificador_entrega = 1543;
inline constexpr int buscas_da_guarda = 40;
inline constexpr int intervalo_busca_ms = 25;
inline constexpr int espera_entrega_ms = 10000;

// Called on the UI thread of the first instance with the second start's arguments and directory.
using AoSegundoInicio =
    std::function<void(Aplicacao&, const std::vector<std::string>& argumentos, const std::string& diretorio)>;

// The guard as a component (implemented per platform). In a second start `iniciar` hands over and ends the
// process with code 0; it never returns there.
std::unique_ptr<Componente> guarda_instancia(AoSegundoInicio ao_segundo_inicio);

} // namespace casca
