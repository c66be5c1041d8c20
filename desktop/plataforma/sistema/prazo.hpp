// The deadline of a tool run with a time limit, as both platforms' process runners keep it.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace sistema::prazo {

using Relogio = std::chrono::steady_clock;

// The moment a run with a limit must end by; the clock's far end without a limit.
using Prazo = Relogio::time_point;

inline Prazo prazo_de(const std::optional<std::chrono::milliseconds>& limite) {
    return limite ? Relogio::now() + *limite : Prazo::max();
}

inline bool passou(Prazo prazo) {
    return Relogio::now() >= prazo;
}

// What is left of the time, in whole milliseconds rounded up and never below zero; nothing without a
// deadline.
inline std::optional<std::chrono::milliseconds::rep> falta_ms(Prazo prazo) {
    if (prazo == Prazo::max())
        return std::nullopt;
    const auto falta = std::chrono::ceil<std::chrono::milliseconds>(prazo - Relogio::now()).count();
    return std::max<std::chrono::milliseconds::rep>(falta, 0);
}

} // namespace sistema::prazo
