#include "preparo/protocolo.hpp"

#include "comum/unicode.hpp"

#include <array>
#include <filesystem>
#include <system_error>

namespace protocolo {

namespace {

struct Lugar {
    sistema::RaizRegistro raiz;
    std::string_view chave;
};

constexpr std::array<Lugar, 3> lugares{{
    {sistema::RaizRegistro::usuario_atual, "Software\\Classes\\arcanemp\\shell\\open\\command"},
    {sistema::RaizRegistro::maquina_local, "Software\\Classes\\arcanemp\\shell\\open\\command"},
    {sistema::RaizRegistro::classes, "arcanemp\\shell\\open\\command"},
}};

bool termina_em_exe(std::string_view texto) {
    return texto.size() >= 4 && unicode::iguais_sem_caixa_ascii(texto.substr(texto.size() - 4), ".exe");
}

} // namespace

std::optional<std::string> programa_do_comando(std::string_view comando) {
    const std::string_view texto = unicode::aparar(comando);
    std::string_view candidato;
    if (texto.starts_with('"')) {
        const auto fecha = texto.find('"', 1);
        if (fecha == std::string_view::npos)
            return std::nullopt;
        candidato = texto.substr(1, fecha - 1);
    } else {
        const std::string minusculo = unicode::minusculas_ascii(texto);
        const auto exe = minusculo.find(".exe");
        if (exe == std::string::npos)
            return std::nullopt;
        candidato = texto.substr(0, exe + 4);
    }
    candidato = unicode::aparar(candidato);
    if (!termina_em_exe(candidato))
        return std::nullopt;
    return std::string(candidato);
}

bool arcanemp_registrado(const sistema::Registro& registro) {
    for (const auto& lugar : lugares) {
        auto comando = registro.ler_texto(lugar.raiz, lugar.chave, "");
        if (!comando)
            continue;
        auto programa = programa_do_comando(*comando);
        if (!programa || !unicode::utf8_valido(*programa))
            continue;
        std::error_code erro;
        if (std::filesystem::is_regular_file(unicode::caminho_de_utf8(*programa), erro))
            return true;
    }
    return false;
}

} // namespace protocolo
