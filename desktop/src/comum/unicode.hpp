// Text helpers shared by the parsers and probes: UTF-8 decoding, Unicode White_Space trimming, UTF-16
// length and ASCII case folding.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unicode {

// One step of a UTF-8 decoder: the scalar value at the front of `texto` and its length in bytes; nothing
// when the front is not a well-formed sequence (overlong forms, surrogates and values above U+10FFFF are
// not).
struct Passo {
    char32_t valor;
    std::size_t bytes;
};
std::optional<Passo> decodificar(std::string_view texto);

bool utf8_valido(std::string_view texto);

// The Unicode White_Space property.
bool espaco_branco(char32_t c);

// Removes leading and trailing White_Space characters of well-formed UTF-8 text. Ill-formed bytes are
// not white space and stop the trimming.
std::string_view aparar(std::string_view texto);

// UTF-16 code units of well-formed UTF-8 text; nothing when it is not well formed.
std::optional<std::size_t> unidades_utf16(std::string_view texto);

char minuscula_ascii(char c);
std::string minusculas_ascii(std::string_view texto);
// Same length, same bytes once the ASCII letters A-Z are folded to a-z.
bool iguais_sem_caixa_ascii(std::string_view a, std::string_view b);

// The lines of a text, split at "\n" with a "\r" before it removed; a final line break ends the last
// line (it starts no empty one). The views point into `texto`.
std::vector<std::string_view> linhas(std::string_view texto);

// A path from UTF-8 text (UTF-16 on Windows, the same bytes on Linux).
std::filesystem::path caminho_de_utf8(std::string_view texto);
// A path as UTF-8 text, for a tool's arguments or a message (the bytes as they are on Linux).
std::string utf8_de_caminho(const std::filesystem::path& caminho);

} // namespace unicode
