// Semantic versions of the launcher and of the update feed: reading, order and the normal text form.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace atualizacao {

struct Versao {
    std::uint64_t maior = 0;
    std::uint64_t menor = 0;
    std::uint64_t correcao = 0;
    std::vector<std::string> pre;        // pre-release identifiers, in order; empty for a release
    std::vector<std::string> compilacao; // build identifiers; never take part in the order

    // "1.2.3", then "-" and the pre-release identifiers joined by ".", then "+" and the build identifiers.
    std::string texto() const;
};

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]" after removing every leading "v". The three numbers have no
// leading zeros and fit in 64 bits; numeric pre-release identifiers have no leading zeros (and any length);
// identifiers are non-empty runs of ASCII letters, digits and "-". Nothing when the text is not such a
// version.
std::optional<Versao> ler_versao(std::string_view texto);

// Semantic-version precedence: the three numbers, then a release above any of its pre-releases, then the
// pre-release identifiers one by one (numeric ones by value and below alphanumeric ones, alphanumeric ones
// by ASCII order, a shorter list below a longer one that begins with it). Build identifiers are ignored.
std::strong_ordering comparar(const Versao& a, const Versao& b);

} // namespace atualizacao
