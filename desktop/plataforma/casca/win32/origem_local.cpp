/*
 * Recognises addresses of the local origin and turns them into asset paths. resto_local matches
 * the origin prefix without case and requires the address to end there or continue with a path,
 * query or fragment. caminho_local then strips the query and fragment and percent-decodes the
 * path, and endereco_da_pagina builds the address back from a page.
 */
#include "casca/win32/origem_local.hpp"

namespace casca::win32 {

namespace {

char minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = minuscula(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// What follows the origin in a local address, or nothing.
std::optional<std::string_view> resto_local(std::string_view url) {
    if (url.size() < origem_local.size())
        return std::nullopt;
    for (std::size_t i = 0; i < origem_local.size(); ++i)
        if (minuscula(url[i]) != origem_local[i])
            return std::nullopt;
    const std::string_view resto = url.substr(origem_local.size());
    // This boundary check keeps hosts such as orvel.localhost.example or orvel.localhost:8080 from
    // counting as local.
    if (!resto.empty() && resto.front() != '/' && resto.front() != '?' && resto.front() != '#')
        return std::nullopt;
    return resto;
}

} // namespace

bool endereco_local(std::string_view url) {
    return resto_local(url).has_value();
}

std::optional<std::string> caminho_local(std::string_view url) {
    auto resto = resto_local(url);
    if (!resto)
        return std::nullopt;
    std::string_view caminho = resto->substr(0, resto->find_first_of("?#"));
    std::string decodificado;
    decodificado.reserve(caminho.size());
    for (std::size_t i = 0; i < caminho.size(); ++i) {
        if (caminho[i] != '%') {
            decodificado += caminho[i];
            continue;
        }
        // An escape needs two more characters, so a trailing "%4" rejects the address.
        if (i + 2 >= caminho.size())
            return std::nullopt;
        const int alto = valor_hex(caminho[i + 1]), baixo = valor_hex(caminho[i + 2]);
        // Non-hex digits and %00 reject the whole address.
        if (alto < 0 || baixo < 0 || (alto == 0 && baixo == 0))
            return std::nullopt;
        decodificado += static_cast<char>(alto * 16 + baixo);
        i += 2;
    }
    // The bare origin, or the origin followed only by a query or fragment, maps to "/".
    return decodificado.empty() ? std::string("/") : decodificado;
}

std::string endereco_da_pagina(std::string_view pagina) {
    std::string endereco(origem_local);
    endereco += '/';
    // One leading slash is dropped, so "/index.html" and "index.html" both give the origin
    // followed by /index.html.
    endereco += pagina.starts_with('/') ? pagina.substr(1) : pagina;
    return endereco;
}

} // namespace casca::win32
