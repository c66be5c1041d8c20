// Read-only access to text values of the Windows registry. On Linux there is no registry: every read
// finds nothing, except the current user's open command of a URL protocol, which comes from the desktop's
// handler of that scheme (sistema/linux/esquema_xdg.hpp); tests hand in fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sistema {

enum class RaizRegistro { usuario_atual, maquina_local, classes };

// 64-bit programs see the 64-bit view by default; `bits32` reads the WOW6432Node view.
enum class VisaoRegistro { padrao, bits32, bits64 };

class Registro {
public:
    virtual ~Registro() = default;
    // A text value as UTF-8, decoded by `decodificar_texto_registro`. `nome` empty reads the key's default
    // value. Nothing for another type, a missing value or a key that cannot be opened (keys open read-only).
    virtual std::optional<std::string> ler_texto(RaizRegistro raiz, std::string_view subchave,
                                                 std::string_view nome,
                                                 VisaoRegistro visao = VisaoRegistro::padrao) const = 0;
};

const Registro& registro_do_sistema();

// Registry value types that hold text.
inline constexpr std::uint32_t tipo_reg_sz = 1;
inline constexpr std::uint32_t tipo_reg_expand_sz = 2;
inline constexpr std::uint32_t tipo_reg_multi_sz = 7;

// Decodes the raw bytes of a value: REG_SZ, REG_EXPAND_SZ (not expanded) and REG_MULTI_SZ are UTF-16LE
// (an unpaired surrogate becomes U+FFFD, an odd last byte is dropped); trailing NULs are removed and, for
// REG_MULTI_SZ, every other NUL becomes a line feed. Any other type gives nothing.
std::optional<std::string> decodificar_texto_registro(std::uint32_t tipo,
                                                      std::span<const std::uint8_t> bytes);

} // namespace sistema
