// The Epic manifest and install-list readers on arbitrary bytes: never crash, never throw, and give only
// non-empty trimmed folders.
#include "comum/unicode.hpp"
#include "preparo/epic.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void conferir(const std::string& pasta) {
    if (pasta.empty() || unicode::aparar(pasta).size() != pasta.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    if (auto pasta = epic::pasta_do_manifesto(texto))
        conferir(*pasta);
    for (const auto& pasta : epic::pastas_da_lista(texto))
        conferir(pasta);
    return 0;
}
