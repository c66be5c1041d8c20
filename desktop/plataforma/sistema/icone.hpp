// The program's default window icon as RGBA pixels: icon resource 32512 of the program's own module on
// Windows, the PNG linked into the program elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sistema {

struct IconeRgba {
    std::vector<std::uint8_t> rgba; // rows of 4-byte pixels: red, green, blue, alpha
    int largura = 0;
    int altura = 0;
};

// Windows: loads the resource at the system's large-icon size; nothing when it is missing or unreadable.
// Elsewhere: the PNG that the program carries (desktop/recursos), at its own size; nothing without one.
std::optional<IconeRgba> carregar_icone_padrao();

// Turns the colour bitmap (4-byte pixels blue, green, red, alpha) into RGBA. When no colour pixel has a
// non-zero alpha, each pixel's alpha comes from the mask: 255 where the mask pixel's first byte is 0, else
// 0, over the shorter of the two pixel runs.
std::vector<std::uint8_t> converter_icone(std::vector<std::uint8_t> cor_bgra,
                                          std::span<const std::uint8_t> mascara);

} // namespace sistema
