// Putting the staging folder in place of the installed client, and removing folders.
#include "arcanemp/instalador.hpp"

namespace instalador {

namespace fs = std::filesystem;

std::error_code renomear_no_sistema(const fs::path& de, const fs::path& para) {
    std::error_code erro;
    fs::rename(de, para, erro);
    return erro;
}

void remover_tudo(const fs::path& caminho) {
    const auto& arquivos = sistema::arquivos_do_sistema();
    auto atributos = arquivos.atributos(caminho);
    if (!atributos)
        return;
    std::error_code erro;
    if (atributos->diretorio() && !atributos->ponto_reparse()) {
        // A link or junction is removed as itself, never walked into.
        fs::permissions(caminho, fs::perms::owner_all, fs::perm_options::add, erro);
        if (auto lista = arquivos.listar(caminho))
            for (const auto& entrada : *lista)
                remover_tudo(entrada.caminho);
    }
    if (!fs::remove(caminho, erro) && erro && !atributos->ponto_reparse()) {
        // A read-only file stands in the way on Windows: clear the mark and try once more.
        fs::permissions(caminho, fs::perms::owner_write, fs::perm_options::add, erro);
        fs::remove(caminho, erro);
    }
}

bool colocar_cliente(const fs::path& novo, const fs::path& cliente, const fs::path& antigo,
                     const Renomear& renomear) {
    remover_tudo(antigo); // left by a swap that was cut off
    std::error_code erro;
    const bool havia = fs::exists(fs::symlink_status(cliente, erro));
    if (havia && renomear(cliente, antigo))
        return false; // the client cannot be moved (in use, no rights): it stays as it was
    if (renomear(novo, cliente)) {
        if (havia)
            renomear(antigo, cliente);
        return false;
    }
    if (havia)
        remover_tudo(antigo);
    return true;
}

} // namespace instalador
