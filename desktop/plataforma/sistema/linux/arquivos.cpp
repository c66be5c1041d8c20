#include "sistema/arquivos.hpp"

#include "sistema/texto_utf16.hpp"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sistema {

namespace {

struct FechaPasta {
    void operator()(DIR* d) const { closedir(d); }
};

bool caminho_valido(const std::filesystem::path& caminho) {
    return !caminho.empty() && caminho.native().find('\0') == std::string::npos;
}

// Linux file types seen with Windows eyes: a folder is a directory, a symbolic link a reparse point with the
// symbolic-link tag, anything else a plain file.
class ArquivosLinux final : public Arquivos {
public:
    orvel::Resultado<std::vector<EntradaPasta>> listar(const std::filesystem::path& pasta) const override {
        if (!caminho_valido(pasta))
            return orvel::erro("pasta inválida");
        std::unique_ptr<DIR, FechaPasta> d(opendir(pasta.c_str()));
        if (!d)
            return orvel::erro("não foi possível listar a pasta");
        std::vector<EntradaPasta> entradas;
        while (const dirent* e = readdir(d.get())) { // NULL at the end or on an error: the listing ends
            const std::string nome(e->d_name);
            if (nome == "." || nome == "..")
                continue;
            std::optional<std::string> texto;
            if (utf8_para_utf16(nome))
                texto = nome;
            entradas.push_back({pasta / nome, std::move(texto)});
        }
        return entradas;
    }

    std::optional<AtributosArquivo> atributos(const std::filesystem::path& caminho) const override {
        struct stat st {};
        if (!caminho_valido(caminho) || lstat(caminho.c_str(), &st) != 0)
            return std::nullopt;
        AtributosArquivo a;
        if (S_ISLNK(st.st_mode)) {
            a.atributos = atributo_ponto_reparse;
            a.etiqueta_reparse = etiqueta_link_simbolico;
            struct stat alvo {};
            if (stat(caminho.c_str(), &alvo) == 0 && S_ISDIR(alvo.st_mode))
                a.atributos |= atributo_diretorio; // a link to a folder is a directory link, as on Windows
        } else if (S_ISDIR(st.st_mode)) {
            a.atributos = atributo_diretorio;
        } else {
            a.atributos = atributo_normal;
        }
        return a;
    }

    bool le_como_link(const std::filesystem::path& caminho) const override {
        char destino[1];
        return caminho_valido(caminho) && readlink(caminho.c_str(), destino, sizeof destino) >= 0;
    }
};

} // namespace

const Arquivos& arquivos_do_sistema() {
    static const ArquivosLinux arquivos;
    return arquivos;
}

} // namespace sistema
