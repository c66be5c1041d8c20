// Shared by the self-update tests on Linux and under Wine: minisign fixtures made with Debian's own
// minisign tool in the test portal's folder, the portal's script and request log.
#pragma once

#include "atualizacao/entrega.hpp"
#include "atualizacao/minisign.hpp"
#include "sistema/processos.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include "alca.hpp"

#include <windows.h>
#endif

namespace apoio_atualizacao {

inline std::string base64(std::string_view bytes) {
    static constexpr char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string saida;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            saida += alfabeto[(v >> s) & 63];
    }
    if (const auto resto = bytes.size() - i; resto > 0) {
        std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        if (resto == 2)
            v |= std::uint8_t(bytes[i + 1]) << 8;
        saida += alfabeto[(v >> 18) & 63];
        saida += alfabeto[(v >> 12) & 63];
        saida += resto == 2 ? alfabeto[(v >> 6) & 63] : '=';
        saida += '=';
    }
    return saida;
}

inline std::string de_base64(std::string_view texto) {
    const auto bytes = atualizacao::base64(texto);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

inline std::string ler(const std::filesystem::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

inline void gravar(const std::filesystem::path& arquivo, std::string_view conteudo) {
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
}

// A folder as this test program sees it (`local`) and as Linux programs see it (`unix`). Under Wine the
// Linux root is the drive Z:.
struct Pasta {
    std::filesystem::path local;
    std::string unix;

    Pasta sub(const std::string& nome) const { return {local / nome, unix + "/" + nome}; }
};

inline Pasta pasta_de_unix(const std::string& unix) {
#if defined(_WIN32)
    std::string windows = "Z:" + unix;
    for (auto& c : windows)
        if (c == '/')
            c = '\\';
    return {std::filesystem::path(windows), unix};
#else
    return {std::filesystem::path(unix), unix};
#endif
}

// The test portal's folder: its script roteiro.json and its request log pedidos.jsonl.
inline Pasta pasta_portal() {
    const char* roteiro = std::getenv("ORVEL_PORTAL_ROTEIRO");
    return pasta_de_unix(roteiro ? roteiro : "");
}

inline void escrever_roteiro(const nlohmann::json& roteiro) {
    gravar(pasta_portal().local / "roteiro.json", roteiro.dump());
}

inline void limpar_pedidos() {
    std::error_code erro;
    std::filesystem::remove(pasta_portal().local / "pedidos.jsonl", erro);
}

// The paths that the portal was asked for since the last `limpar_pedidos`, with the request headers.
inline std::vector<nlohmann::json> pedidos() {
    std::vector<nlohmann::json> lista;
    std::ifstream entrada(pasta_portal().local / "pedidos.jsonl");
    for (std::string linha; std::getline(entrada, linha);)
        if (auto pedido = nlohmann::json::parse(linha, nullptr, false); !pedido.is_discarded())
            lista.push_back(std::move(pedido));
    return lista;
}

inline bool pediu(std::string_view caminho) {
    for (const auto& pedido : pedidos())
        if (pedido.value("caminho", "") == caminho)
            return true;
    return false;
}

// Debian's minisign. Its exit code is not relied on: callers look for the files it writes.
#if defined(_WIN32)
// Under Wine, CreateProcessW starts a Linux program given by its Z: path (its arguments are Linux paths),
// but what it hands back for such a program is no process or thread handle of ours: the thread value
// names whichever handle of this process shares its slot (measured: closing it closed the socket event of
// the HTTP client, and every later request failed). So nothing in PROCESS_INFORMATION is waited on or
// closed here, and the program's standard handles are NUL.
inline void minisign(const std::vector<std::string>& argumentos) {
    std::string linha = "Z:\\usr\\bin\\minisign";
    for (const auto& argumento : argumentos)
        linha += ' ' + atualizacao::argumento_entre_aspas(argumento);
    std::wstring largo(linha.begin(), linha.end()); // ASCII: Linux paths of the test portal's folder
    SECURITY_ATTRIBUTES herdavel{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    orvel::AlcaHandle nulo(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &herdavel, OPEN_EXISTING, 0,
                                       nullptr));
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = inicio.hStdOutput = inicio.hStdError = nulo.get();
    PROCESS_INFORMATION processo{};
    (void)CreateProcessW(nullptr, largo.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio,
                         &processo);
}
#else
inline void minisign(const std::vector<std::string>& argumentos) {
    sistema::Execucao execucao;
    execucao.programa = "/usr/bin/minisign";
    execucao.argumentos = argumentos;
    (void)sistema::processos_do_sistema().executar(execucao);
}
#endif

// Under Wine the wait for a Linux program may end before it does: wait for its file to be complete
// (`linhas` lines), with a safety time-out.
inline std::string esperar_arquivo(const std::filesystem::path& arquivo, std::size_t linhas) {
    std::string conteudo;
    for (int i = 0; i < 1000; ++i) {
        conteudo = ler(arquivo);
        if (static_cast<std::size_t>(std::count(conteudo.begin(), conteudo.end(), '\n')) >= linhas)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return conteudo;
}

struct Chave {
    Pasta publica;
    Pasta secreta;
    std::string configurada; // Base64 of the public-key file, as the configuration holds it
};

// A fresh key pair without a password.
inline Chave gerar_chave(const Pasta& pasta, const std::string& nome) {
    Chave chave{pasta.sub(nome + ".pub"), pasta.sub(nome + ".key"), {}};
    std::error_code erro;
    std::filesystem::remove(chave.publica.local, erro);
    std::filesystem::remove(chave.secreta.local, erro);
    minisign({"-G", "-W", "-p", chave.publica.unix, "-s", chave.secreta.unix});
    esperar_arquivo(chave.secreta.local, 2);
    chave.configurada = base64(esperar_arquivo(chave.publica.local, 2));
    return chave;
}

// Signs `arquivo` ("ED", pre-hashed, by default; "Ed" with `legado`) and gives the Base64 of the
// signature file, as the feed carries it.
inline std::string assinar(const Chave& chave, const Pasta& arquivo, bool legado,
                           const std::string& comentario = "timestamp:1700000000\tfile:pacote.exe") {
    const Pasta assinatura{arquivo.local.string() + ".minisig", arquivo.unix + ".minisig"};
    std::error_code erro;
    std::filesystem::remove(assinatura.local, erro);
    std::vector<std::string> argumentos = {
        "-S", "-s", chave.secreta.unix, "-m", arquivo.unix, "-x", assinatura.unix, "-t", comentario};
    if (legado)
        argumentos.push_back("-l");
    minisign(argumentos);
    return base64(esperar_arquivo(assinatura.local, 4));
}

// The four lines of a signature file given in Base64.
inline std::vector<std::string> linhas_assinatura(const std::string& assinatura_base64) {
    std::vector<std::string> linhas;
    std::string texto = de_base64(assinatura_base64), linha;
    for (char c : texto) {
        if (c == '\n') {
            linhas.push_back(linha);
            linha.clear();
        } else {
            linha += c;
        }
    }
    if (!linha.empty())
        linhas.push_back(linha);
    return linhas;
}

inline std::string juntar_assinatura(const std::vector<std::string>& linhas) {
    std::string texto;
    for (const auto& linha : linhas)
        texto += linha + "\n";
    return base64(texto);
}

// Changes the decoded second line ("Ed"/"ED", key id, signature) of a signature and encodes it again.
inline std::string alterar_linha_assinatura(const std::string& assinatura_base64,
                                            const std::function<void(std::string&)>& alterar) {
    auto linhas = linhas_assinatura(assinatura_base64);
    std::string bruta = de_base64(linhas.at(1));
    alterar(bruta);
    linhas.at(1) = base64(bruta);
    return juntar_assinatura(linhas);
}

// The key id (bytes 2 to 9) of a configured public key.
inline std::string id_da_chave(const std::string& configurada) {
    const auto linhas = linhas_assinatura(configurada); // same line layout: comment, then Base64
    return de_base64(linhas.at(1)).substr(2, 8);
}

} // namespace apoio_atualizacao
