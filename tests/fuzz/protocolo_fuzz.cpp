// The URL-protocol probe's open-command parser on arbitrary text, given raw and as a registry value would
// decode it: never crashes, and a program path it finds is trimmed, ends in ".exe" (any case), stands in the
// command as it was written, and is the quoted text or the text up to the first ".exe". The whole probe runs
// on the same value at each of its three places (it only looks the path up on disk).
#include "apoio_fuzz.hpp"
#include "comum/unicode.hpp"
#include "preparo/protocolo.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

using apoio_fuzz::conferir;

void conferir_comando(std::string_view comando) {
    const auto programa = protocolo::programa_do_comando(comando);
    if (!programa)
        return;
    const std::string_view p = *programa;
    conferir(p.size() >= 4 && unicode::iguais_sem_caixa_ascii(p.substr(p.size() - 4), ".exe"));
    conferir(unicode::aparar(p) == p);
    const std::string_view texto = unicode::aparar(comando);
    if (texto.starts_with('"')) {
        const auto fecha = texto.find('"', 1);
        conferir(fecha != std::string_view::npos);
        conferir(unicode::aparar(texto.substr(1, fecha - 1)) == p);
    } else {
        // The first ".exe" of the command ends the path.
        conferir(texto.substr(0, p.size()) == p);
        conferir(unicode::minusculas_ascii(p).find(".exe") == p.size() - 4);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bruto(reinterpret_cast<const char*>(dados), tamanho);
    conferir_comando(bruto);

    apoio_fuzz::RegistroDeUmValor registro;
    registro.valor = sistema::decodificar_texto_registro(sistema::tipo_reg_sz, std::span(dados, tamanho));
    conferir_comando(*registro.valor);
    (void)protocolo::arcanemp_registrado(registro);
    return 0;
}
