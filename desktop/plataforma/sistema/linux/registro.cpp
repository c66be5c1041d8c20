#include "sistema/registro.hpp"

#include "sistema/linux/esquema_xdg.hpp"

#include <algorithm>
#include <cctype>

namespace sistema {

namespace {

bool iguais_sem_caixa(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "Software\Classes\<scheme>\shell\open\command" (any case): the scheme; nothing for another key.
std::optional<std::string_view> esquema_da_chave(std::string_view chave) {
    constexpr std::string_view inicio = "Software\\Classes\\";
    constexpr std::string_view fim = "\\shell\\open\\command";
    if (chave.size() <= inicio.size() + fim.size() ||
        !iguais_sem_caixa(chave.substr(0, inicio.size()), inicio) ||
        !iguais_sem_caixa(chave.substr(chave.size() - fim.size()), fim))
        return std::nullopt;
    const auto esquema = chave.substr(inicio.size(), chave.size() - inicio.size() - fim.size());
    if (esquema.find('\\') != std::string_view::npos)
        return std::nullopt;
    return esquema;
}

// Linux has no registry. One kind of key has a Linux form, the open command of a URL protocol among the
// current user's classes: it is answered from the desktop's own handler of that scheme. Every other value
// is missing.
class RegistroLinux final : public Registro {
public:
    std::optional<std::string> ler_texto(RaizRegistro raiz, std::string_view subchave, std::string_view nome,
                                         VisaoRegistro) const override {
        if (raiz != RaizRegistro::usuario_atual || !nome.empty())
            return std::nullopt;
        const auto esquema = esquema_da_chave(subchave);
        if (!esquema)
            return std::nullopt;
        return xdg::comando_do_esquema(ambiente_do_sistema(), *esquema);
    }
};

} // namespace

const Registro& registro_do_sistema() {
    static const RegistroLinux registro;
    return registro;
}

} // namespace sistema
