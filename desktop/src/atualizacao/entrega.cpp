#include "atualizacao/entrega.hpp"

#include "comum/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

namespace atualizacao {

namespace {

constexpr std::string_view nome_instalador = "Orvel-RP-Launcher-setup";

std::string nome_aleatorio() {
    std::random_device fonte;
    std::string nome = "orvel-atualizacao-";
    for (int i = 0; i < 4; ++i) {
        char parte[9];
        std::snprintf(parte, sizeof parte, "%08x", static_cast<unsigned>(fonte()));
        nome += parte;
    }
    return nome;
}

orvel::Vazio gravar(const std::filesystem::path& arquivo, std::span<const std::uint8_t> bytes) {
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    if (saida)
        saida.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    saida.close();
    if (!saida)
        return orvel::erro(std::string("the installer could not be written"));
    return {};
}

} // namespace

std::optional<TipoPacote> tipo_do_pacote(std::span<const std::uint8_t> p) {
    static constexpr std::array<std::uint8_t, 8> msi = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (p.size() >= 2 && p[0] == 'M' && p[1] == 'Z')
        return TipoPacote::executavel;
    if (p.size() >= msi.size() && std::equal(msi.begin(), msi.end(), p.begin()))
        return TipoPacote::msi;
    if (p.size() >= 4 && p[0] == 'P' && p[1] == 'K' &&
        ((p[2] == 3 && p[3] == 4) || (p[2] == 5 && p[3] == 6) || (p[2] == 7 && p[3] == 8)))
        return TipoPacote::zip;
    return std::nullopt;
}

std::string argumento_entre_aspas(std::string_view argumento) {
    const bool aspas = argumento.empty() || argumento.find_first_of(" \t/") != std::string_view::npos;
    std::string saida;
    if (aspas)
        saida += '"';
    std::size_t barras = 0;
    for (char c : argumento) {
        if (c == '\\') {
            ++barras;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand as they are.
        saida.append(c == '"' ? barras * 2 + 1 : barras, '\\');
        barras = 0;
        saida += c;
    }
    // Before the closing quote the backslashes are doubled so that it still closes.
    saida.append(aspas ? barras * 2 : barras, '\\');
    if (aspas)
        saida += '"';
    return saida;
}

std::string parametros_nsis(const std::vector<std::string>& argumentos) {
    std::string parametros = "/P /UPDATE /R /ARGS";
    for (const auto& argumento : argumentos)
        parametros += ' ' + argumento_entre_aspas(argumento);
    return parametros;
}

std::string parametros_msi(const std::filesystem::path& pacote, const std::vector<std::string>& argumentos) {
    std::string juntos;
    for (const auto& argumento : argumentos) {
        if (!juntos.empty())
            juntos += ' ';
        juntos += argumento_entre_aspas(argumento);
    }
    return "/i " + argumento_entre_aspas(unicode::utf8_de_caminho(pacote)) +
           " /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"" + juntos + "\"";
}

orvel::Resultado<std::filesystem::path> criar_pasta_privada(const std::filesystem::path& base) {
    for (int tentativa = 0; tentativa < 8; ++tentativa) {
        const auto pasta = base / nome_aleatorio();
        std::error_code erro;
        if (!std::filesystem::create_directory(pasta, erro)) {
            if (erro)
                return orvel::erro("the temporary folder cannot be created: " + erro.message());
            continue; // the name was taken: another one
        }
        std::filesystem::permissions(pasta, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, erro);
        if (erro) {
            std::filesystem::remove(pasta, erro);
            return orvel::erro(std::string("the temporary folder cannot be made private"));
        }
        return pasta;
    }
    return orvel::erro(std::string("no new temporary folder could be made"));
}

orvel::Vazio entregar_instalador(std::span<const std::uint8_t> pacote, const Entrega& entrega) {
    const auto tipo = tipo_do_pacote(pacote);
    if (!tipo)
        return orvel::erro(std::string("the package is neither an installer nor an archive"));
    if (*tipo == TipoPacote::zip)
        return orvel::erro(std::string("ZIP update packages are not supported"));
    if (!entrega.shell)
        return orvel::erro(std::string("no shell to start the installer"));
    if (*tipo == TipoPacote::msi && !entrega.msiexec)
        return orvel::erro(std::string("the Windows Installer cannot be found"));

    auto pasta = criar_pasta_privada(entrega.pasta_temporaria);
    if (!pasta)
        return orvel::erro(pasta.erro());
    const auto arquivo =
        *pasta / (std::string(nome_instalador) + (*tipo == TipoPacote::executavel ? ".exe" : ".msi"));
    if (auto gravado = gravar(arquivo, pacote); !gravado)
        return gravado;

    if (*tipo == TipoPacote::executavel)
        return entrega.shell->abrir(arquivo, parametros_nsis(entrega.argumentos));
    return entrega.shell->abrir(*entrega.msiexec, parametros_msi(arquivo, entrega.argumentos));
}

} // namespace atualizacao
