// The single-instance hand-over payload reader on arbitrary bytes, as another process may send them: never
// crashes; one argument per zero byte; every part well-formed UTF-8; a payload that is UTF-8 already reads
// back to itself, and any payload reads the same once written again. The UTF-16 conversion that builds the
// payload on Windows gives well-formed UTF-8 too.
#include "apoio_fuzz.hpp"
#include "casca/entrega_instancia.hpp"
#include "sistema/texto_utf16.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using apoio_fuzz::conferir;

bool utf8_bem_formado(std::string_view texto) {
    return sistema::utf8_com_substituicao(texto) == texto;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    const casca::Entrega entrega = casca::ler_entrega(bytes);
    conferir(entrega.argumentos.size() ==
             static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0')));
    conferir(utf8_bem_formado(entrega.diretorio));
    for (const auto& argumento : entrega.argumentos)
        conferir(argumento.find('\0') == std::string::npos && utf8_bem_formado(argumento));

    const std::string de_novo = casca::montar_entrega(entrega);
    if (utf8_bem_formado(bytes))
        conferir(de_novo == bytes);
    const casca::Entrega relida = casca::ler_entrega(de_novo);
    conferir(relida.diretorio == entrega.diretorio && relida.argumentos == entrega.argumentos);

    std::u16string unidades;
    for (std::size_t i = 0; i + 1 < tamanho; i += 2)
        unidades += static_cast<char16_t>(dados[i] | (dados[i + 1] << 8));
    conferir(utf8_bem_formado(sistema::utf16_para_utf8_substituindo(unidades)));
    return 0;
}
