// The update feed: the JSON document at the feed address that names the latest launcher release and, per
// platform, its package address and minisign signature.
#pragma once

#include "atualizacao/versao.hpp"
#include "resultado.hpp"

#include <string>
#include <string_view>

namespace atualizacao {

// The launcher's platform entry: target, architecture and installer kind (this program is packaged with
// NSIS) joined by "-"; without an entry of its own kind, the target and the architecture alone.
inline constexpr std::string_view alvo_plataforma = "windows";
inline constexpr std::string_view arquitetura_plataforma = "x86_64";
inline constexpr std::string_view tipo_instalador = "nsis";

struct Lancamento {
    Versao versao;
    std::string url;        // the package address
    std::string assinatura; // Base64 text of the package's minisign signature file
};

// Reads the feed: a JSON object with "version" (or "name") as a semantic version, optional "notes" (text)
// and "pub_date" (an RFC 3339 date and time; null counts as absent), and either "platforms" (an object of
// entries with "url" and "signature" texts) or top-level "url" and "signature". Keys it does not know are
// ignored. An error text saying what is wrong otherwise.
orvel::Resultado<Lancamento> ler_feed(std::string_view corpo);

// An RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS", optional fraction, then "Z" or "+HH:MM"/"-HH:MM"
// ("T" and "Z" in either case), every field in range (days by month and leap year, second 60 allowed).
bool data_rfc3339(std::string_view texto);

} // namespace atualizacao
