#include "setup/instalacao.hpp"

#include "setup/arquivos.hpp"
#include "setup/localizar.hpp"

namespace setup {

namespace {

// Folder made afresh for each run; only this user can open it, so nobody else can replace the package
// between its writing and its start.
constexpr const char* prefixo_pasta = "Orvel-RP-Setup-";

std::string concluir(casca::Guardado<Estado>& estado, std::string palavra) {
    estado.alterar([](Estado& e) { e.fase.reset(); });
    return palavra;
}

} // namespace

Contexto contexto_do_sistema(std::span<const unsigned char> pacote) {
    return Contexto{
        .pacote = pacote,
        .pasta_temporaria = [] { return pasta_temporaria(); },
        .id_processo = id_do_processo(),
        .processos = &sistema::processos_do_sistema(),
        .localizar = [] { return localizar_launcher(); },
    };
}

std::string nome_do_pacote(std::uint32_t id_processo) {
    return "Orvel-RP-Launcher-setup-" + std::to_string(id_processo) + ".exe";
}

namespace {

// The run once the request was accepted ("preparando" is set): the package written, run and removed.
std::string instalar_aceito(casca::Guardado<Estado>& estado, const Contexto& contexto) {
    auto pasta = criar_pasta_privada(contexto.pasta_temporaria(), prefixo_pasta);
    if (!pasta)
        return concluir(estado, "erro");
    const auto arquivo = *pasta / nome_do_pacote(contexto.id_processo);
    if (!gravar_arquivo_novo(arquivo, contexto.pacote)) {
        std::error_code ignorado;
        std::filesystem::remove(*pasta, ignorado); // only when nothing was written in it
        return concluir(estado, "erro");
    }

    estado.alterar([](Estado& e) { e.fase = fase_instalando; });
    const auto saida = contexto.processos->executar(sistema::Execucao{
        .programa = arquivo,
        .argumentos = {"/S"},
        .sem_janela = true,
    });

    std::error_code ignorado;
    std::filesystem::remove(arquivo, ignorado);
    std::filesystem::remove(*pasta, ignorado);

    std::string palavra = "erro_instalar";
    if (saida && saida->codigo == 0 && contexto.localizar())
        palavra = "pronto";
    return concluir(estado, std::move(palavra));
}

} // namespace

std::string executar_instalador_embutido(casca::Guardado<Estado>& estado, const Contexto& contexto) {
    const bool ocupado = estado.alterar([](Estado& e) {
        if (e.fase)
            return true;
        e.fase = fase_preparando;
        return false;
    });
    if (ocupado)
        return "ocupado";
    try {
        return instalar_aceito(estado, contexto);
    } catch (...) {
        // An unexpected failure (memory, for one) must not leave the phase set: every later request would
        // be answered "ocupado".
        return concluir(estado, "erro");
    }
}

} // namespace setup
