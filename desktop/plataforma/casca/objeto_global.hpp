// The shell's global object, put into every page of a window before any page script runs:
//
//   window.__CASCA__.invoke(nome, argumentos?)   -> Promise of the command's JSON answer; it rejects with
//                                                   the rejection's text (a string)
//   window.__CASCA__.janelaAtual.rotulo          -> the window's label
//   window.__CASCA__.janelaAtual.minimize()      -> Promise<undefined>  ("plugin:window|minimize")
//   window.__CASCA__.janelaAtual.close()         -> Promise<undefined>  ("plugin:window|close")
//   window.__CASCA__.janelaAtual.startDragging() -> Promise<undefined>  ("plugin:window|start_dragging")
//
// and the drag-region mark: a primary-button press on an element that itself carries the attribute
// `data-arrastar-janela` starts moving the window; a double click there asks for
// "plugin:window|toggle_maximize", which the permission set decides (the launcher grants it to no window).
// Both objects are frozen and the global cannot be replaced.
#pragma once

#include <string>
#include <string_view>

namespace casca {

inline constexpr std::string_view marca_arraste = "data-arrastar-janela";

// `enviar` is a JavaScript expression giving a function that takes the message text and returns a promise
// of the answer's envelope text (see ponte.hpp); each backend supplies its own channel.
std::string script_objeto_global(std::string_view rotulo, std::string_view enviar);

} // namespace casca
