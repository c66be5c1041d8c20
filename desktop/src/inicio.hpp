// The launcher's start-up: the shell application with its components, records, command table and start-up
// hook; fitting the window "main" to its monitor; bringing it forward at a second start.
#pragma once

#include "casca/aplicacao.hpp"
#include "configuracao.hpp"

#include <string>
#include <vector>

namespace inicio {

// The page's fixed frame, in logical pixels.
inline constexpr double largura_quadro = 1280.0;
inline constexpr double altura_quadro = 760.0;

// f = min(1, W ÷ s ÷ 1280, H ÷ s ÷ 760) for a work area W × H (physical pixels) at scale s; 1 when a side
// of the work area in logical pixels is not positive.
double fator_ajuste(double largura_area, double altura_area, double escala);

// The start-up hook: fits the window "main" to its monitor (current, else primary), centres and shows it,
// then starts the background work of every launch without waiting for it.
void ao_iniciar(casca::Aplicacao& aplicacao);
// The window part of the start-up hook alone (each step's failure ignored).
void ajustar_janela_principal(casca::Aplicacao& aplicacao);

// The single-instance callback: unminimises, shows and focuses the window "main". The second start's
// arguments and directory are ignored.
void trazer_janela_principal(casca::Aplicacao& aplicacao, const std::vector<std::string>& argumentos,
                             const std::string& diretorio);

// The configuration as the shell reads it.
casca::Contexto contexto_da_casca(configuracao::Configuracao configuracao);

// Builds the configuration on a thread with an 8 MiB stack and waits for it. Fatal (abort) when the thread
// cannot be created or the configuration cannot be built.
configuracao::Configuracao construir_configuracao(configuracao::Programa programa);

// The launcher's entry. Never returns: the process ends with the event loop's exit code.
[[noreturn]] void iniciar_launcher();

} // namespace inicio
