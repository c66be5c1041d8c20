// link_permitido on arbitrary bytes: never crashes, and whatever it admits has one of the four forms.
#include "apoio_fuzz.hpp"
#include "link/link.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The portal base admits any path under it once a "/" is added, as the else branch checks; the
// other two fields are checked there by name: `convite_arcanemp` must match exactly and
// `site_arcanemp` is a prefix.
const links::Regras regras{"https://portal.exemplo.com.br", "https://discord.gg/arcanemp4u",
                           "https://arcane.mp/"};

using apoio_fuzz::conferir;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    // Called without rules only so the build's own settings run on every input; its answer is
    // ignored.
    links::link_permitido(texto); // the settings of this build
    if (!links::link_permitido(texto, regras))
        return 0;
    conferir(!texto.empty());
    // The explicit length 8 keeps the embedded NUL in the set; the literal alone would stop before
    // it.
    conferir(texto.find_first_of(std::string_view(" \t\n\r\v\f\"\0", 8)) == std::string_view::npos);
    if (texto.starts_with("arcanemp://")) {
        const auto corte = texto.find("?ticket=");
        // At least one byte must follow "?ticket=".
        conferir(corte != std::string_view::npos && corte + 8 < texto.size());
        conferir(texto.find(':', 11) < corte);
    } else {
        conferir(texto == regras.convite_arcanemp || texto.starts_with("https://portal.exemplo.com.br/") ||
                 texto.starts_with(regras.site_arcanemp));
    }
    return 0;
}
