// Test helpers around the test portal (tests/fixtures/portal): its addresses, the script that chooses its
// answers and the log of the requests it received. Shared by the Linux tests and the Windows tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace portal_teste {

inline std::string variavel(const char* nome) {
    const char* valor = std::getenv(nome);
    return valor ? valor : "";
}

// http://127.0.0.1:<port>
inline std::string endereco() {
    return variavel("ORVEL_PORTAL_TESTE");
}
// https://127.0.0.1:<port>, trusted through `autoridade()`. Under Wine the host is named "localhost" (also in
// the certificate): Wine's certificate name check does not match IP addresses.
inline std::string endereco_tls() {
    std::string url = variavel("ORVEL_PORTAL_TESTE_TLS");
#ifdef _WIN32
    if (auto pos = url.find("127.0.0.1"); pos != std::string::npos)
        url.replace(pos, 9, "localhost");
#endif
    return url;
}
inline std::filesystem::path autoridade() {
    return variavel("ORVEL_PORTAL_CA");
}
inline std::filesystem::path pasta_roteiro() {
    const std::string pasta = variavel("ORVEL_PORTAL_ROTEIRO");
    if (pasta.empty()) {
        std::fputs("ORVEL_PORTAL_ROTEIRO is unset: run the tests through tests/fixtures/portal/com-portal\n",
                   stderr);
        std::abort();
    }
    return pasta;
}

// The portal reads this again at every request.
inline void roteiro(const nlohmann::json& conteudo) {
    std::ofstream saida(pasta_roteiro() / "roteiro.json", std::ios::binary | std::ios::trunc);
    saida << conteudo.dump();
}

// Only these routes answered as given; everything else as the friendly portal.
inline void rotas(const nlohmann::json& rotas) {
    roteiro({{"rotas", rotas}});
}

inline void limpar_pedidos() {
    std::error_code erro;
    std::filesystem::remove(pasta_roteiro() / "pedidos.jsonl", erro);
}

// Every request since the last `limpar_pedidos`, in order.
inline std::vector<nlohmann::json> pedidos() {
    std::vector<nlohmann::json> lista;
    std::ifstream entrada(pasta_roteiro() / "pedidos.jsonl", std::ios::binary);
    std::string linha;
    while (std::getline(entrada, linha))
        if (!linha.empty())
            lista.push_back(nlohmann::json::parse(linha, nullptr, false));
    return lista;
}

// The paths of those requests.
inline std::vector<std::string> caminhos_pedidos() {
    std::vector<std::string> lista;
    for (const auto& p : pedidos())
        lista.push_back(p.value("caminho", ""));
    return lista;
}

// A path as the portal's script wants it (forward slashes; under Wine the Unix path of the file).
inline std::string caminho_portal(const std::filesystem::path& caminho) {
    return caminho.generic_string();
}

// An ArcaneMP package as the portal publishes it: its file name, its address and its manifest.
struct PacoteArcanemp {
    std::string versao;
    std::uint64_t tamanho = 0;
    std::string sha256;

    std::string nome() const { return "ArcaneMP-" + versao + ".zip"; }
    std::string url() const { return "/launcher/arcanemp/" + nome(); }
    nlohmann::json manifesto() const {
        return {{"versao", versao},
                {"arquivo", nome()},
                {"tamanho", tamanho},
                {"sha256", sha256},
                {"url", url()}};
    }
};

} // namespace portal_teste
