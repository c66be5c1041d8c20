// Stand-ins for the platform services that the command bodies take as parameters, and a temporary folder.
#pragma once

#include "sistema/abridor_links.hpp"
#include "sistema/ambiente.hpp"
#include "sistema/cofre.hpp"
#include "sistema/processos.hpp"
#include "sistema/registro.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace falsos {

// Answers both queries from one map; `std::less<>` lets `find` take a string_view without building
// a std::string.
struct Ambiente : sistema::Ambiente {
    std::map<std::string, std::string, std::less<>> valores;

    std::optional<std::filesystem::path> caminho(std::string_view nome) const override {
        auto achado = valores.find(nome);
        if (achado == valores.end())
            return std::nullopt;
        // The same text as `texto`, wrapped as a path; an absent name gives nullopt from both.
        return std::filesystem::path(achado->second);
    }
    std::optional<std::string> texto(std::string_view nome) const override {
        auto achado = valores.find(nome);
        if (achado == valores.end())
            return std::nullopt;
        return achado->second;
    }
};

// Keys are (root, subkey, name) compared exactly, so unlike the Linux registry above a key
// differing only in case is a miss; the view argument is ignored.
struct Registro : sistema::Registro {
    using Chave = std::tuple<sistema::RaizRegistro, std::string, std::string>;
    std::map<Chave, std::string> valores;
    // Every read is appended, misses included, so a test can check which keys were asked; mutable
    // because `ler_texto` is const.
    mutable std::vector<Chave> lidos;

    // Overwrites any value already stored under the same key.
    void por(sistema::RaizRegistro raiz, std::string subchave, std::string nome, std::string valor) {
        valores[{raiz, std::move(subchave), std::move(nome)}] = std::move(valor);
    }
    std::optional<std::string> ler_texto(sistema::RaizRegistro raiz, std::string_view subchave,
                                         std::string_view nome, sistema::VisaoRegistro) const override {
        Chave chave{raiz, std::string(subchave), std::string(nome)};
        lidos.push_back(chave);
        auto achado = valores.find(chave);
        if (achado == valores.end())
            return std::nullopt;
        return achado->second;
    }
};

// Secrets are stored by the entry's `alvo`; each call appends its entry to `usadas` before
// checking its failure flag, so failed calls are recorded too.
struct Cofre : sistema::Cofre {
    mutable std::map<std::string, std::string> entradas; // target name -> secret
    mutable std::vector<sistema::EntradaCofre> usadas;
    bool falhar_leitura = false;
    bool falhar_gravacao = false;
    bool falhar_apagar = false;

    orvel::Resultado<std::optional<sistema::TextoLimpo>>
    ler(const sistema::EntradaCofre& entrada) const override {
        usadas.push_back(entrada);
        // A failing read returns an error without looking at the map.
        if (falhar_leitura)
            return orvel::erro(std::string("falha do cofre"));
        auto achado = entradas.find(entrada.alvo);
        // An absent secret is a success holding an empty optional, kept apart from the error
        // above.
        if (achado == entradas.end())
            return std::optional<sistema::TextoLimpo>{};
        return std::optional<sistema::TextoLimpo>{std::in_place, achado->second};
    }
    orvel::Vazio gravar(const sistema::EntradaCofre& entrada, std::string_view segredo) const override {
        usadas.push_back(entrada);
        if (falhar_gravacao)
            return orvel::erro(std::string("falha do cofre"));
        // Writing the same target again replaces its secret.
        entradas[entrada.alvo] = std::string(segredo);
        return {};
    }
    orvel::Vazio apagar(const sistema::EntradaCofre& entrada) const override {
        usadas.push_back(entrada);
        if (falhar_apagar)
            return orvel::erro(std::string("falha do cofre"));
        // Deleting a target that is not there still succeeds, as `erase` on a missing key does
        // nothing.
        entradas.erase(entrada.alvo);
        return {};
    }
};

// Both calls take `trava` before touching the records, so calls made from several threads do not
// race on the vectors.
struct Processos : sistema::Processos {
    mutable std::mutex trava;
    mutable std::vector<sistema::Execucao> executadas;
    mutable std::vector<sistema::Execucao> iniciadas;
    std::optional<sistema::Saida> saida; // what `executar` gives; nothing: the program cannot be started
    bool iniciar_falha = false;

    orvel::Resultado<sistema::Saida> executar(const sistema::Execucao& execucao) const override {
        std::lock_guard bloqueio(trava);
        // Recorded before the outcome is chosen, so a run that "cannot start" still appears in
        // `executadas`.
        executadas.push_back(execucao);
        if (!saida)
            return orvel::erro(std::string("não iniciou"));
        // Each call returns a copy of the same configured Saida.
        return *saida;
    }
    // Records the start and fails only when `iniciar_falha` is set.
    orvel::Vazio iniciar(const sistema::Execucao& execucao) const override {
        std::lock_guard bloqueio(trava);
        iniciadas.push_back(execucao);
        if (iniciar_falha)
            return orvel::erro(std::string("não iniciou"));
        return {};
    }
};

// Records every URL it is asked to open, in order, and answers with `aceitar` whatever the URL.
struct Abridor : sistema::AbridorLinks {
    mutable std::vector<std::string> abertos;
    bool aceitar = true;
    bool abrir(std::string_view url) const override {
        abertos.emplace_back(url);
        return aceitar;
    }
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class PastaTemporaria {
public:
    PastaTemporaria() {
        // Shared by every PastaTemporaria in the process; with the random part it keeps two
        // folders made in one process apart even if the random values repeat.
        static std::atomic<unsigned> contador{0};
        std::random_device aleatorio;
        caminho_ = std::filesystem::temp_directory_path() /
                   ("orvel-teste-" + std::to_string(aleatorio()) + "-" + std::to_string(contador++));
        // The throwing overload: a folder that cannot be made stops the test with a
        // filesystem_error.
        std::filesystem::create_directories(caminho_);
    }
    ~PastaTemporaria() {
        // The error_code overload keeps the destructor from throwing; a folder that cannot be
        // removed is left behind.
        std::error_code erro;
        std::filesystem::remove_all(caminho_, erro);
    }
    // Not copyable, so exactly one object removes the folder.
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }
    // Builds the path only; nothing is created on disk.
    std::filesystem::path operator/(const std::filesystem::path& resto) const { return caminho_ / resto; }

    // Writes a file (creating its folders) with exactly these bytes.
    std::filesystem::path arquivo(const std::filesystem::path& relativo, std::string_view conteudo) const {
        // `relativo` must be relative, since joining an absolute path replaces the base; callers
        // below turn full paths into relative ones with fs::relative for this reason.
        auto destino = caminho_ / relativo;
        std::filesystem::create_directories(destino.parent_path());
        // Binary mode writes the bytes with no newline translation; a write that fails is not
        // reported.
        std::ofstream saida(destino, std::ios::binary);
        saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
        return destino;
    }
    std::filesystem::path pasta(const std::filesystem::path& relativo) const {
        auto destino = caminho_ / relativo;
        std::filesystem::create_directories(destino);
        return destino;
    }

private:
    std::filesystem::path caminho_;
};

// A file's bytes as they are; empty when it cannot be read.
inline std::string ler(const std::filesystem::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    // A missing or unreadable file yields the same empty string as an empty file.
    return std::string(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
}

} // namespace falsos

#include "casca/chamada.hpp"

namespace falsos {

// A page call whose one answer is kept: `sucesso` and the compact JSON text.
struct Resposta {
    std::optional<bool> sucesso;
    std::string json;
};

// The responder captures `resposta` by reference, so `resposta` must outlive the call until it has
// answered.
inline casca::Chamada chamada(std::string comando, nlohmann::json argumentos, Resposta& resposta) {
    casca::Chamada nova;
    nova.comando = std::move(comando);
    nova.argumentos = std::move(argumentos);
    nova.respondedor = casca::Respondedor([&resposta](bool sucesso, casca::TextoPonte json) {
        // Each answer overwrites the previous one, so only the last is kept.
        resposta.sucesso = sucesso;
        resposta.json = std::string(json);
    });
    return nova;
}

} // namespace falsos
