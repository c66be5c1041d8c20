// The setup program's start-up: fatal-error hook, first log line, the shell application with its phase
// record, command table and hooks, the shared configuration (the setup's copy) and the event loop. Its
// start-up hook grants the setup window its capability, opens it on instalador.html and removes the
// configuration's hidden window "main".
#pragma once

#include "casca/aplicacao.hpp"

#include <span>
#include <string_view>

namespace setup {

// The window "instalador": 760 × 480, borderless, centred, not resizable, visible and focused.
casca::OpcoesJanela opcoes_janela_instalador();

// The start-up hook. Always succeeds; every failure is only logged.
void criar_janela_instalador(casca::Aplicacao& aplicacao);

// The page-load hook: logs a finished load with the page's address; a started load does nothing.
void registrar_pagina_carregada(casca::Janela& janela, std::string_view url, casca::CargaPagina carga);

// The entry. Gives the process's exit code: the event loop's, or 0 after logging a failed build.
int iniciar_instalador(std::span<const unsigned char> pacote);

} // namespace setup
