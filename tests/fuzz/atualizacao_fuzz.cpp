// The self-update's readers on arbitrary bytes: the feed, semantic versions, RFC 3339 dates, Base64 and the
// minisign key and signature files (given raw, and wrapped in Base64 as the configuration and the feed
// carry them). Never crash, never throw; a version read back from its normal form is the same version.
#include "atualizacao/feed.hpp"
#include "atualizacao/minisign.hpp"
#include "atualizacao/versao.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string em_base64(std::string_view bytes) {
    static constexpr char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string saida;
    std::uint32_t acumulado = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acumulado = (acumulado << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            saida += alfabeto[(acumulado >> bits) & 63];
        }
    }
    if (bits > 0)
        saida += alfabeto[(acumulado << (6 - bits)) & 63];
    while (saida.size() % 4 != 0)
        saida += '=';
    return saida;
}

void conferir_versao(std::string_view texto) {
    const auto versao = atualizacao::ler_versao(texto);
    if (!versao)
        return;
    const auto de_novo = atualizacao::ler_versao(versao->texto());
    if (!de_novo || de_novo->texto() != versao->texto() || atualizacao::comparar(*versao, *de_novo) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);

    if (auto feed = atualizacao::ler_feed(texto))
        conferir_versao(feed->versao.texto());

    conferir_versao(texto);
    const auto meio = texto.substr(0, texto.size() / 2);
    const auto a = atualizacao::ler_versao(meio), b = atualizacao::ler_versao(texto.substr(meio.size()));
    if (a && b) {
        const auto ab = atualizacao::comparar(*a, *b), ba = atualizacao::comparar(*b, *a);
        if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0))
            std::abort(); // the order is antisymmetric
    }

    (void)atualizacao::data_rfc3339(texto);

    if (const auto bytes = atualizacao::base64(texto)) {
        const std::string decodificado(bytes->begin(), bytes->end());
        if (em_base64(decodificado) != texto)
            std::abort(); // strict Base64 has one text per byte string
    }

    const auto embrulhado = em_base64(texto);
    (void)atualizacao::ler_chave_publica(texto);
    (void)atualizacao::ler_chave_publica(embrulhado);
    (void)atualizacao::ler_assinatura(texto);
    if (auto assinatura = atualizacao::ler_assinatura(embrulhado)) {
        if (assinatura->comentario_confiavel.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
