// Conversions between UTF-8 and UTF-16 for the platform layer (Windows strings, registry and credential
// texts), and the repair of ill-formed UTF-8 that comes from outside.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sistema {

// Nothing when the text is not well-formed UTF-8 (overlong forms, surrogates, values above U+10FFFF).
std::optional<std::u16string> utf8_para_utf16(std::string_view texto);
// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> utf16_para_utf8(std::u16string_view texto);
// Every unpaired surrogate becomes U+FFFD.
std::string utf16_para_utf8_substituindo(std::u16string_view texto);
// Replaces every ill-formed part by U+FFFD (one per maximal ill-formed prefix, as the Unicode standard
// recommends); well-formed text comes back unchanged.
std::string utf8_com_substituicao(std::string_view texto);

} // namespace sistema
