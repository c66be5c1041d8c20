// HTTP client with TLS: libcurl on Linux, WinHTTP on Windows. GET only; the status and headers come first,
// then the body piece by piece as the connection delivers it, never held whole in memory.
#pragma once

#include "resultado.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sistema {

using CabecalhosHttp = std::vector<std::pair<std::string, std::string>>;

struct OpcoesHttp {
    std::string agente;                        // User-Agent
    std::chrono::milliseconds conexao{30'000}; // time allowed to connect
    std::chrono::milliseconds leitura{60'000}; // longest wait for the next data
    int max_redirecionamentos = 10;
    bool somente_https =
        false; // refuse plain-http addresses; a redirect never goes from https to http anyway
    std::optional<std::filesystem::path>
        autoridades; // certificate authorities to trust (tests); system store otherwise
};

struct RespostaHttp {
    int status = 0;
    CabecalhosHttp cabecalhos; // names as received
};

enum class FalhaHttp {
    endereco_invalido, // the address does not parse, or is plain http where only https is allowed
    sem_resposta, // resolution, connection, TLS, too many redirects, an unsafe redirect, time-out before the
                  // status
    corpo_falhou, // the connection broke or went silent during the body
    interrompido, // a callback asked to stop, or threw
};

class ClienteHttp {
public:
    virtual ~ClienteHttp() = default;
    // Sends a GET with `cabecalhos`. `ao_status` gets the final status (after redirects) before any body;
    // returning false stops there with `interrompido`. `ao_pedaco` gets each piece of the body; returning
    // false stops with `interrompido`. A callback that throws stops the request the same way: the
    // exception never leaves `obter`. Success means the body ended normally.
    virtual orvel::Resultado<void, FalhaHttp>
    obter(std::string_view url, const CabecalhosHttp& cabecalhos,
          const std::function<bool(const RespostaHttp&)>& ao_status,
          const std::function<bool(std::span<const char>)>& ao_pedaco) = 0;
};

// A client with these settings; null when the system cannot build one.
std::unique_ptr<ClienteHttp> criar_cliente_http(OpcoesHttp opcoes);

} // namespace sistema
