// The plug-in's text operations, free of Windows so they can be tested anywhere: replacing a text in a
// string and comparing two version texts by semantic-version rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelrp {

// Every occurrence of `de` in `texto` replaced by `para`, left to right; an empty `de` changes nothing.
template <class Char>
std::basic_string<Char> substituir(std::basic_string_view<Char> texto, std::basic_string_view<Char> de,
                                   std::basic_string_view<Char> para) {
    if (de.empty())
        return std::basic_string<Char>(texto);
    std::basic_string<Char> saida;
    std::size_t inicio = 0;
    for (auto achado = texto.find(de); achado != texto.npos; achado = texto.find(de, inicio)) {
        saida.append(texto.substr(inicio, achado - inicio));
        saida.append(para);
        inicio = achado + de.size();
    }
    saida.append(texto.substr(inicio));
    return saida;
}

namespace detalhe {

template <class Char> bool so_digitos(std::basic_string_view<Char> t) {
    if (t.empty())
        return false;
    for (Char c : t)
        if (c < Char('0') || c > Char('9'))
            return false;
    return true;
}

template <class Char>
std::vector<std::basic_string_view<Char>> partes(std::basic_string_view<Char> t, Char sep) {
    std::vector<std::basic_string_view<Char>> saida;
    for (;;) {
        const auto p = t.find(sep);
        saida.push_back(t.substr(0, p));
        if (p == t.npos)
            return saida;
        t.remove_prefix(p + 1);
    }
}

// Numeric identifiers compare by value without overflow: fewer digits (leading zeros removed) is smaller.
template <class Char> int comparar_numeros(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    while (a.size() > 1 && a.front() == Char('0'))
        a.remove_prefix(1);
    while (b.size() > 1 && b.front() == Char('0'))
        b.remove_prefix(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <class Char> struct Versao {
    std::vector<std::basic_string_view<Char>> nucleo;         // major, minor, patch
    std::vector<std::basic_string_view<Char>> pre_lancamento; // empty: a release
};

template <class Char> std::optional<Versao<Char>> ler(std::basic_string_view<Char> t) {
    if (!t.empty() && (t.front() == Char('v') || t.front() == Char('V')))
        t.remove_prefix(1);
    if (const auto mais = t.find(Char('+')); mais != t.npos)
        t = t.substr(0, mais); // build metadata takes no part in the order
    Versao<Char> v;
    const auto hifen = t.find(Char('-'));
    v.nucleo = partes(t.substr(0, hifen), Char('.'));
    if (v.nucleo.size() != 3)
        return std::nullopt;
    for (auto n : v.nucleo)
        if (!so_digitos(n))
            return std::nullopt;
    if (hifen != t.npos) {
        v.pre_lancamento = partes(t.substr(hifen + 1), Char('.'));
        for (auto p : v.pre_lancamento)
            if (p.empty())
                return std::nullopt;
    }
    return v;
}

} // namespace detalhe

// -1, 0 or 1 as `a` is lower than, equal to or higher than `b` in semantic-version order (a leading "v" is
// allowed, build metadata is ignored). Texts that are not versions compare as plain text, after every
// version.
template <class Char> int comparar_versoes(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    using namespace detalhe;
    const auto va = ler(a);
    const auto vb = ler(b);
    if (!va || !vb) {
        if (va || vb)
            return va ? -1 : 1;
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    for (std::size_t i = 0; i < 3; ++i)
        if (const int c = comparar_numeros(va->nucleo[i], vb->nucleo[i]))
            return c;
    const auto& pa = va->pre_lancamento;
    const auto& pb = vb->pre_lancamento;
    if (pa.empty() || pb.empty())
        return pa.empty() == pb.empty() ? 0 : (pa.empty() ? 1 : -1);
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        const bool na = so_digitos(pa[i]);
        const bool nb = so_digitos(pb[i]);
        int c = 0;
        if (na && nb)
            c = comparar_numeros(pa[i], pb[i]);
        else if (na != nb)
            c = na ? -1 : 1; // numeric identifiers come first
        else
            c = pa[i].compare(pb[i]) < 0 ? -1 : (pa[i] == pb[i] ? 0 : 1);
        if (c)
            return c;
    }
    return pa.size() == pb.size() ? 0 : (pa.size() < pb.size() ? -1 : 1);
}

} // namespace orvelrp
