/*
 * Turns a BGRA colour bitmap into RGBA, taking alpha from the mask when the colour pixels carry
 * none.
 */
#include "sistema/icone.hpp"

#include <algorithm>
#include <utility>

namespace sistema {

std::vector<std::uint8_t> converter_icone(std::vector<std::uint8_t> pixels,
                                          std::span<const std::uint8_t> mascara) {
    const std::size_t n = pixels.size() / 4;
    bool tem_alfa = false;
    // The loop stops at the first non-zero alpha. A bitmap whose alphas are all 0 counts as having
    // no alpha.
    for (std::size_t i = 0; i < n && !tem_alfa; ++i)
        tem_alfa = pixels[i * 4 + 3] != 0;
    if (!tem_alfa) {
        const std::size_t comum = std::min(n, mascara.size() / 4);
        for (std::size_t i = 0; i < comum; ++i)
            pixels[i * 4 + 3] = mascara[i * 4] == 0 ? 255 : 0;
    }
    // Swapping bytes 0 and 2 turns BGRA into RGBA.
    for (std::size_t i = 0; i < n; ++i)
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    return pixels;
}

} // namespace sistema
