// Registry text decoding on arbitrary value bytes, for every value type: only REG_SZ, REG_EXPAND_SZ and
// REG_MULTI_SZ give text, and that text is well-formed UTF-8 holding exactly the value's UTF-16 units (an odd
// last byte dropped, trailing NULs removed, unpaired surrogates as U+FFFD, REG_MULTI_SZ's NULs as line
// feeds). The UTF-8/UTF-16 conversions it rests on are checked on the same bytes read as UTF-8.
#include "apoio_fuzz.hpp"
#include "sistema/registro.hpp"
#include "sistema/texto_utf16.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

using apoio_fuzz::conferir;

bool alto(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool baixo(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The units a text value must decode to, written the slow way.
std::u16string esperado(std::uint32_t tipo, std::span<const std::uint8_t> bytes) {
    std::u16string unidades;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        unidades += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    while (!unidades.empty() && unidades.back() == 0)
        unidades.pop_back();
    std::u16string saida;
    for (std::size_t i = 0; i < unidades.size(); ++i) {
        const char16_t u = unidades[i];
        if (alto(u) && i + 1 < unidades.size() && baixo(unidades[i + 1])) {
            saida += u;
            saida += unidades[++i];
        } else if (alto(u) || baixo(u)) {
            saida += char16_t(0xFFFD);
        } else {
            saida += (u == 0 && tipo == sistema::tipo_reg_multi_sz) ? u'\n' : u;
        }
    }
    return saida;
}

bool tem_surrogado_sem_par(std::u16string_view unidades) {
    for (std::size_t i = 0; i < unidades.size(); ++i) {
        if (alto(unidades[i]) && i + 1 < unidades.size() && baixo(unidades[i + 1]))
            ++i;
        else if (alto(unidades[i]) || baixo(unidades[i]))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::span<const std::uint8_t> bytes(dados, tamanho);
    constexpr std::uint32_t tipos[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFFFFFFu};
    for (const std::uint32_t tipo : tipos) {
        const auto texto = sistema::decodificar_texto_registro(tipo, bytes);
        const bool de_texto = tipo == sistema::tipo_reg_sz || tipo == sistema::tipo_reg_expand_sz ||
                              tipo == sistema::tipo_reg_multi_sz;
        conferir(texto.has_value() == de_texto);
        if (!texto)
            continue;
        const auto unidades = sistema::utf8_para_utf16(*texto); // nothing unless well-formed UTF-8
        conferir(unidades && *unidades == esperado(tipo, bytes));
    }

    const std::string_view como_utf8(reinterpret_cast<const char*>(dados), tamanho);
    if (const auto unidades = sistema::utf8_para_utf16(como_utf8)) {
        const auto de_volta = sistema::utf16_para_utf8(*unidades);
        conferir(de_volta && *de_volta == como_utf8);
    }
    std::u16string unidades;
    for (std::size_t i = 0; i + 1 < tamanho; i += 2)
        unidades += static_cast<char16_t>(dados[i] | (dados[i + 1] << 8));
    const auto estrito = sistema::utf16_para_utf8(unidades);
    conferir(estrito.has_value() == !tem_surrogado_sem_par(unidades));
    const auto substituido = sistema::utf16_para_utf8_substituindo(unidades);
    if (estrito)
        conferir(*estrito == substituido);
    conferir(sistema::utf8_para_utf16(substituido).has_value());
    return 0;
}
