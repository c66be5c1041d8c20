#include "atualizacao/atualizacao.hpp"

#include "atualizacao/entrega.hpp"
#include "atualizacao/feed.hpp"
#include "atualizacao/minisign.hpp"
#include "atualizacao/versao.hpp"
#include "sistema/ambiente.hpp"
#include "sistema/ferramentas.hpp"

#include <cstdlib>
#include <system_error>

namespace atualizacao {

namespace {

char minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool igual_sem_caixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (minuscula(a[i]) != minuscula(b[i]))
            return false;
    return true;
}

bool sucesso_http(int status) {
    return status >= 200 && status <= 299;
}

} // namespace

void definir_progresso_atualizacao(Registro& registro, std::string_view fase, std::uint64_t baixado,
                                   std::uint64_t total) {
    registro.alterar([&](comandos::Atualizacao& r) {
        r.fase.assign(fase);
        r.baixado = baixado;
        r.total = total;
    });
}

orvel::Resultado<ConfiguracaoAtualizador> ler_entrada(const nlohmann::ordered_json& entrada,
                                                      std::string versao_atual) {
    ConfiguracaoAtualizador c{.versao_atual = std::move(versao_atual)};
    if (!entrada.is_object())
        return orvel::erro(std::string("the updater entry is not an object"));
    if (const auto enderecos = entrada.find("endpoints"); enderecos != entrada.end()) {
        if (!enderecos->is_array())
            return orvel::erro(std::string("\"endpoints\" is not an array"));
        for (const auto& endereco : *enderecos) {
            if (!endereco.is_string())
                return orvel::erro(std::string("an endpoint is not a string"));
            c.enderecos.push_back(endereco.get<std::string>());
        }
    }
    if (const auto chave = entrada.find("pubkey"); chave != entrada.end()) {
        if (!chave->is_string())
            return orvel::erro(std::string("\"pubkey\" is not a string"));
        c.chave_publica = chave->get<std::string>();
    }
    return c;
}

std::optional<std::uint64_t> tamanho_declarado(const sistema::CabecalhosHttp& cabecalhos) {
    for (const auto& [nome, valor] : cabecalhos) {
        if (!igual_sem_caixa(nome, "content-length"))
            continue;
        std::string_view v = valor;
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
            v.remove_suffix(1);
        if (!v.empty() && v.front() == '+')
            v.remove_prefix(1);
        if (v.empty())
            return std::nullopt;
        std::uint64_t n = 0;
        for (char c : v) {
            if (c < '0' || c > '9')
                return std::nullopt;
            const auto d = static_cast<std::uint64_t>(c - '0');
            if (n > (UINT64_MAX - d) / 10)
                return std::nullopt;
            n = n * 10 + d;
        }
        return n;
    }
    return std::nullopt;
}

bool endereco_https(std::string_view url) {
    constexpr std::string_view esquema = "https://";
    if (url.size() <= esquema.size() || !igual_sem_caixa(url.substr(0, esquema.size()), esquema))
        return false;
    const auto resto = url.substr(esquema.size());
    const auto fim_autoridade = resto.find_first_of("/?#");
    const auto autoridade = resto.substr(0, fim_autoridade);
    const auto arroba = autoridade.rfind('@');
    const auto host = arroba == std::string_view::npos ? autoridade : autoridade.substr(arroba + 1);
    if (host.empty() || host.front() == ':')
        return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

Atualizador::Atualizador(ConfiguracaoAtualizador configuracao, Servicos servicos)
    : configuracao_(std::move(configuracao)), servicos_(std::move(servicos)) {}

orvel::Resultado<Atualizador> Atualizador::criar(ConfiguracaoAtualizador configuracao, Servicos servicos) {
    if (configuracao.enderecos.empty())
        return orvel::erro(std::string("no update feed address"));
    for (const auto& endereco : configuracao.enderecos)
        if (!endereco_https(endereco))
            return orvel::erro("the update feed address is not https: " + endereco);
    if (!ler_versao(configuracao.versao_atual))
        return orvel::erro("the running version is not a semantic version: " + configuracao.versao_atual);
    if (!servicos.http)
        return orvel::erro(std::string("no HTTP client"));
    return Atualizador(std::move(configuracao), std::move(servicos));
}

orvel::Resultado<std::optional<Encontrada>> Atualizador::verificar() const {
    const auto atual = ler_versao(configuracao_.versao_atual);
    std::string falha = "no feed address";
    for (const auto& endereco : configuracao_.enderecos) {
        int status = 0;
        std::string corpo;
        const auto resultado = servicos_.http->obter(
            endereco, {{"Accept", "application/json"}},
            [&](const sistema::RespostaHttp& resposta) {
                status = resposta.status;
                return sucesso_http(status) && status != 204;
            },
            [&](std::span<const char> pedaco) {
                corpo.append(pedaco.data(), pedaco.size());
                return true;
            });
        if (status == 204)
            return std::optional<Encontrada>{};
        if (!resultado || !sucesso_http(status)) {
            falha = "the feed gave no release (status " + std::to_string(status) + ")";
            continue;
        }
        auto lancamento = ler_feed(corpo);
        if (!lancamento) {
            falha = lancamento.erro();
            continue;
        }
        if (comparar(lancamento->versao, *atual) <= 0)
            return std::optional<Encontrada>{};
        return std::optional<Encontrada>(Encontrada{lancamento->versao.texto(), std::move(lancamento->url),
                                                    std::move(lancamento->assinatura)});
    }
    return orvel::erro(falha);
}

orvel::Resultado<std::vector<std::uint8_t>> Atualizador::baixar(const Encontrada& atualizacao,
                                                                const AoPedaco& ao_pedaco,
                                                                const std::function<void()>& ao_fim) const {
    if (!endereco_https(atualizacao.url))
        return orvel::erro("the package address is not https: " + atualizacao.url);
    int status = 0;
    std::optional<std::uint64_t> total;
    bool grande_demais = false;
    std::vector<std::uint8_t> pacote;
    const std::uint64_t maximo = servicos_.tamanho_maximo;
    const auto resultado = servicos_.http->obter(
        atualizacao.url, {{"Accept", "application/octet-stream"}},
        [&](const sistema::RespostaHttp& resposta) {
            status = resposta.status;
            total = tamanho_declarado(resposta.cabecalhos);
            if (sucesso_http(status) && total && *total > maximo) {
                grande_demais = true; // refused before any of the body is taken
                return false;
            }
            return sucesso_http(status);
        },
        [&](std::span<const char> pedaco) {
            if (pedaco.size() > maximo - pacote.size()) {
                grande_demais = true;
                return false;
            }
            if (ao_pedaco)
                ao_pedaco(pedaco.size(), total);
            pacote.insert(pacote.end(), pedaco.begin(), pedaco.end());
            return true;
        });
    if (grande_demais)
        return orvel::erro("the package is larger than " + std::to_string(maximo) + " bytes");
    if (!sucesso_http(status))
        return orvel::erro("the package download was refused (status " + std::to_string(status) + ")");
    if (!resultado)
        return orvel::erro(std::string("the package download broke off"));
    if (ao_fim)
        ao_fim();
    return pacote;
}

orvel::Vazio Atualizador::conferir(std::span<const std::uint8_t> pacote,
                                   const Encontrada& atualizacao) const {
    return verificar_pacote(pacote, configuracao_.chave_publica, atualizacao.assinatura);
}

orvel::Vazio Atualizador::instalar(std::span<const std::uint8_t> pacote) const {
    std::filesystem::path temporaria = servicos_.pasta_temporaria;
    if (temporaria.empty()) {
        std::error_code erro;
        temporaria = std::filesystem::temp_directory_path(erro);
        if (erro)
            return orvel::erro(std::string("no temporary folder"));
    }
    Entrega entrega{.shell = servicos_.shell,
                    .pasta_temporaria = temporaria,
                    .argumentos = servicos_.argumentos,
                    .msiexec = servicos_.msiexec};
    if (auto entregue = entregar_instalador(pacote, entrega); !entregue)
        return entregue;
    if (servicos_.sair)
        servicos_.sair(0);
    return {};
}

void atualizar_launcher(Registro& registro, const Atualizador& atualizador,
                        const std::function<void()>& reiniciar) {
    // Nothing may escape the task's thread: an unexpected failure (memory, for one) ends it like any other.
    bool em_andamento = false;
    try {
        auto verificacao = atualizador.verificar();
        if (!verificacao || !*verificacao)
            return;
        const Encontrada& nova = **verificacao;
        registro.alterar([&](comandos::Atualizacao& r) { r.versao = nova.versao; });

        em_andamento = true;
        definir_progresso_atualizacao(registro, "baixando", 0, 0);
        std::uint64_t recebidos = 0;
        auto pacote = atualizador.baixar(
            nova,
            [&](std::size_t tamanho, std::optional<std::uint64_t> total) {
                recebidos += tamanho;
                definir_progresso_atualizacao(registro, "baixando", recebidos, total.value_or(0));
            },
            [&] { definir_progresso_atualizacao(registro, "instalando", 1, 1); });
        // The installer is started only after its signature verified.
        if (pacote && atualizador.conferir(*pacote, nova) && atualizador.instalar(*pacote)) {
            if (reiniciar)
                reiniciar();
            return;
        }
    } catch (...) {
    }
    if (em_andamento)
        definir_progresso_atualizacao(registro, "", 0, 0);
}

orvel::Resultado<Atualizador> atualizador_do_sistema(const nlohmann::ordered_json& entrada,
                                                     std::string versao_atual) {
    auto configuracao = ler_entrada(entrada, std::move(versao_atual));
    if (!configuracao)
        return orvel::erro(configuracao.erro());
    sistema::OpcoesHttp opcoes;
    opcoes.agente = "orvel-rp-launcher/" + configuracao->versao_atual;
    opcoes.somente_https = true;
    Servicos servicos{
        .http = sistema::criar_cliente_http(std::move(opcoes)),
        .shell = &sistema::iniciador_shell_do_sistema(),
        .argumentos = sistema::argumentos_do_processo(),
        .msiexec = sistema::caminho_ferramenta_sistema(sistema::ambiente_do_sistema(), {"msiexec.exe"}),
        .sair = [](int codigo) {
            std::_Exit(codigo);
        }};
    return Atualizador::criar(std::move(*configuracao), std::move(servicos));
}

void atualizar_launcher(casca::Aplicacao& aplicacao) {
    try {
        auto& registro = aplicacao.estado().obter<Registro>();
        const auto& contexto = aplicacao.contexto();
        const auto entrada = contexto.componentes.find("updater");
        if (entrada == contexto.componentes.end())
            return;
        auto atualizador = atualizador_do_sistema(*entrada, contexto.versao);
        if (!atualizador)
            return;
        atualizar_launcher(registro, *atualizador);
    } catch (...) {
    }
}

namespace {

class ComponenteAtualizador final : public casca::Componente {
public:
    std::string_view nome() const override { return "updater"; }
    orvel::Vazio iniciar(casca::Aplicacao&) override { return {}; }
};

} // namespace

std::unique_ptr<casca::Componente> componente_atualizador() {
    return std::make_unique<ComponenteAtualizador>();
}

} // namespace atualizacao
