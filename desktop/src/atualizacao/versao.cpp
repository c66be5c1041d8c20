#include "atualizacao/versao.hpp"

#include <algorithm>

namespace atualizacao {

namespace {

bool digito(char c) {
    return c >= '0' && c <= '9';
}

bool so_digitos(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), digito);
}

bool identificador_valido(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return digito(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A number without leading zeros that fits in 64 bits.
std::optional<std::uint64_t> numero(std::string_view s) {
    if (!so_digitos(s) || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    std::uint64_t valor = 0;
    for (char c : s) {
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (valor > (UINT64_MAX - d) / 10)
            return std::nullopt;
        valor = valor * 10 + d;
    }
    return valor;
}

std::vector<std::string_view> partes(std::string_view s, char separador) {
    std::vector<std::string_view> lista;
    for (;;) {
        const auto pos = s.find(separador);
        lista.push_back(s.substr(0, pos));
        if (pos == std::string_view::npos)
            return lista;
        s.remove_prefix(pos + 1);
    }
}

std::string juntar(const std::vector<std::string>& lista) {
    std::string texto;
    for (const auto& item : lista) {
        if (!texto.empty())
            texto += '.';
        texto += item;
    }
    return texto;
}

} // namespace

std::string Versao::texto() const {
    std::string t = std::to_string(maior) + '.' + std::to_string(menor) + '.' + std::to_string(correcao);
    if (!pre.empty())
        t += '-' + juntar(pre);
    if (!compilacao.empty())
        t += '+' + juntar(compilacao);
    return t;
}

std::optional<Versao> ler_versao(std::string_view texto) {
    while (!texto.empty() && texto.front() == 'v')
        texto.remove_prefix(1);

    Versao v;
    if (const auto mais = texto.find('+'); mais != std::string_view::npos) {
        for (auto id : partes(texto.substr(mais + 1), '.')) {
            if (!identificador_valido(id))
                return std::nullopt;
            v.compilacao.emplace_back(id);
        }
        texto = texto.substr(0, mais);
    }
    if (const auto menos = texto.find('-'); menos != std::string_view::npos) {
        for (auto id : partes(texto.substr(menos + 1), '.')) {
            if (!identificador_valido(id) || (so_digitos(id) && id.size() > 1 && id[0] == '0'))
                return std::nullopt;
            v.pre.emplace_back(id);
        }
        texto = texto.substr(0, menos);
    }
    const auto nucleo = partes(texto, '.');
    if (nucleo.size() != 3)
        return std::nullopt;
    const auto maior = numero(nucleo[0]), menor = numero(nucleo[1]), correcao = numero(nucleo[2]);
    if (!maior || !menor || !correcao)
        return std::nullopt;
    v.maior = *maior;
    v.menor = *menor;
    v.correcao = *correcao;
    return v;
}

std::strong_ordering comparar(const Versao& a, const Versao& b) {
    if (auto c = a.maior <=> b.maior; c != 0)
        return c;
    if (auto c = a.menor <=> b.menor; c != 0)
        return c;
    if (auto c = a.correcao <=> b.correcao; c != 0)
        return c;
    if (a.pre.empty() || b.pre.empty()) // a release ranks above its pre-releases
        return a.pre.empty() <=> b.pre.empty();
    const auto n = std::min(a.pre.size(), b.pre.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& x = a.pre[i];
        const auto& y = b.pre[i];
        const bool nx = so_digitos(x), ny = so_digitos(y);
        if (nx && ny) {
            // Both are numbers without leading zeros: the longer is the larger.
            if (auto c = x.size() <=> y.size(); c != 0)
                return c;
            if (auto c = x.compare(y) <=> 0; c != 0)
                return c;
        } else if (nx != ny) {
            return nx ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x.compare(y) <=> 0; c != 0) {
            return c;
        }
    }
    return a.pre.size() <=> b.pre.size();
}

} // namespace atualizacao
