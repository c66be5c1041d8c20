// The launcher locator's "DisplayIcon" parser on arbitrary text, given raw and as a registry value would
// decode it: never crashes; a path it gives stands in the value as written, is trimmed and ends in ".exe"
// (any case). The candidate list built from the same value holds only absolute paths, the value's own first.
#include "apoio_fuzz.hpp"
#include "comum/unicode.hpp"
#include "setup/localizar.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

using apoio_fuzz::conferir;

class AmbienteFalso final : public sistema::Ambiente {
public:
    std::optional<std::filesystem::path> local;
    std::optional<std::filesystem::path> caminho(std::string_view nome) const override {
        return nome == "LOCALAPPDATA" ? local : std::nullopt;
    }
    std::optional<std::string> texto(std::string_view) const override { return std::nullopt; }
};

void conferir_icone(std::string_view valor) {
    const auto caminho = setup::caminho_do_icone(valor);
    if (!caminho)
        return;
    const std::string_view c = *caminho;
    conferir(c.size() >= 4 && unicode::iguais_sem_caixa_ascii(c.substr(c.size() - 4), ".exe"));
    conferir(unicode::aparar(c) == c);
    conferir(valor.find(c) != std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view bruto(reinterpret_cast<const char*>(dados), tamanho);
    conferir_icone(bruto);

    apoio_fuzz::RegistroDeUmValor registro;
    registro.valor = sistema::decodificar_texto_registro(sistema::tipo_reg_sz, std::span(dados, tamanho));
    conferir_icone(*registro.valor);

    AmbienteFalso ambiente;
    if (tamanho % 2 == 1)
        ambiente.local = std::filesystem::path("/tmp/orvel-fuzz-inexistente");
    const auto candidatos = setup::candidatos_launcher(registro, ambiente);
    conferir(candidatos.size() <= 3);
    for (const auto& candidato : candidatos)
        conferir(candidato.is_absolute());
    const auto do_registro = setup::caminho_do_icone(*registro.valor);
    const std::size_t fallbacks = ambiente.local ? 2 : 0;
    if (candidatos.size() > fallbacks)
        conferir(do_registro && candidatos.front() == unicode::caminho_de_utf8(*do_registro));
    (void)setup::localizar_launcher(registro, ambiente);
    return 0;
}
