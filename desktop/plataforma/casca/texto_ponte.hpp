// The bridge's texts: every buffer that carries a page call or its answer, where the sign-in token travels,
// and the one wipe they all go through.
//
// The token's way through the bridge, and the buffers on it:
//   token_gravar: the page's message (the GTK back-end gets it as the UTF-8 copy that jsc_value_to_string
//     makes; the Win32 back-end as the web message's UTF-16 text in a win32::TextoCom, made UTF-8 by
//     utf8_da_ponte, the channel's number in front) -> Ponte::receber -> ler_json_ponte's tree (JsonPonte),
//     in Mensagem and then in Chamada::argumentos -> Chamada::argumento_texto (TextoPonte) -> token::Segredo
//     (sistema::TextoLimpo) -> the credential store (Windows: its UTF-16 form in a sistema::TextoLimpo16
//     handed to CredWriteW; Linux: a NUL-terminated TextoLimpo handed to libsecret).
//   token_ler: the credential store (Windows: CredReadW's secret, wiped before CredFree, copied into a
//     TextoLimpo16 and made UTF-8 in a TextoLimpo; Linux: libsecret's text, wiped by secret_password_free,
//     copied into a TextoLimpo) -> token::Segredo -> Respondedor::resolver_texto, whose JSON value
//     (JsonPonte) becomes the answer's JSON text (TextoPonte) -> envelope_resposta (TextoPonte) -> the
//     back-end (GTK: the reply's JavaScript string; Win32: resposta_numerada (TextoPonte), then the UTF-16
//     text from utf16_da_ponte handed to PostWebMessageAsString).
//
// Each buffer the shell and the credential store allocate on that way is a TextoPonte, TextoPonte16 or
// JsonPonte, that is a sistema::TextoLimpo, TextoLimpo16 or a JSON value in their blocks. Their allocator
// gives every block back through sistema::devolver_limpo, which first overwrites it with zeros by
// sistema::zerar_memoria, the credential store's own wipe; the old block a string leaves behind when it grows
// goes the same way. A text that the system allocated for the shell (the GTK message's UTF-8 copy, the web
// message text of WebView2 in a win32::TextoCom) is wiped by limpar_texto_do_sistema before the back-end
// releases it with the system's own function. No text of this way is ever copied into a std::string or
// std::wstring. The strings the web engine keeps inside the page are the engine's.
#pragma once

#include "sistema/memoria_segura.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace casca {

// The bridge's texts are the platform's wiped texts (sistema/memoria_segura.hpp).
using TextoPonte = sistema::TextoLimpo;
using TextoPonte16 = sistema::TextoLimpo16;
// A JSON value whose strings, arrays and objects all live in wiped blocks.
using JsonPonte = nlohmann::basic_json<std::map, std::vector, TextoPonte, bool, std::int64_t, std::uint64_t,
                                       double, sistema::AlocadorLimpo>;

// Wipes a NUL-terminated text that the system allocated; the caller then releases it with the system's
// function (g_free, CoTaskMemFree).
template <class C> void limpar_texto_do_sistema(C* texto) noexcept {
    if (texto)
        sistema::zerar_memoria(texto, std::char_traits<C>::length(texto) * sizeof(C));
}

// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD): a web message's text as the bridge reads it.
TextoPonte utf8_da_ponte(std::u16string_view texto);
// UTF-8 to UTF-16 (an ill-formed sequence becomes U+FFFD): an answer's envelope as a web view takes it.
TextoPonte16 utf16_da_ponte(std::string_view texto);

// The compact JSON text of a value (invalid UTF-8 in its strings becomes U+FFFD). The serializer's own
// buffer is wiped too.
TextoPonte texto_json(const nlohmann::json& valor);
TextoPonte texto_json(const nlohmann::ordered_json& valor);
TextoPonte texto_json(const JsonPonte& valor);

} // namespace casca
