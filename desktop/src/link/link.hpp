// The link allow-list: the only outside addresses the launcher hands to Windows are the join link, the
// ArcaneMP community invitation, addresses under the portal and addresses under the ArcaneMP site.
#pragma once

#include "casca/chamada.hpp"
#include "resultado.hpp"
#include "sistema/abridor_links.hpp"

#include <string>
#include <string_view>

namespace links {

inline constexpr std::string_view mensagem_recusado = "Este link não pode ser aberto pelo launcher.";
inline constexpr std::string_view mensagem_falhou = "Não foi possível abrir o link.";

// The three compiled-in settings the rules compare against.
struct Regras {
    std::string_view portal_url;       // HTTPS address of the portal, no path, no trailing "/"
    std::string_view convite_arcanemp; // compared whole
    std::string_view site_arcanemp;    // prefix, ends in "/"
};

// The settings of this build (definicoes.hpp).
Regras regras_do_programa();

// The text exactly as received, byte for byte: no trimming, parsing, decoding or case folding. Text that
// is not well-formed UTF-8 is refused.
bool link_permitido(std::string_view texto, const Regras& regras = regras_do_programa());

// Hands an admitted link, unchanged, to the link opener. The error is one of the two messages above.
orvel::Vazio abrir_link(const sistema::AbridorLinks& abridor, std::string_view url,
                        const Regras& regras = regras_do_programa());

// The command `abrir_link` (argument `url`): null once handed over, else one of the two messages.
void responder_abrir_link(casca::Chamada& chamada, const sistema::AbridorLinks& abridor);

} // namespace links
