// The running-game check under Wine with the real process runner and a stand-in tasklist.exe below a
// temporary SystemRoot that never ends.
#include "apoio_win32.hpp"
#include "sessao/sessao.hpp"

#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Twenty overlapping polls while tasklist hangs: one tool is started, it is ended at the limit, and every
// poll answers "nada", none before the limit.
TEST(SessaoWine, TasklistQueNaoTerminaUmaFerramentaEncerradaNoLimite) {
    apoio::PastaTemporaria raiz("orvel-sessao");
    fs::create_directories(*raiz / "System32");
    fs::copy_file(apoio::pasta_programas() / "mostra_argumentos.exe", *raiz / "System32" / "tasklist.exe");
    const auto inicios = *raiz / "inicios";
    apoio::VariavelTemporaria system_root(L"SystemRoot", (*raiz).wstring());
    apoio::VariavelTemporaria espera(L"ORVEL_TESTE_ESPERA", (*raiz / "nunca").wstring());
    apoio::VariavelTemporaria contagem(L"ORVEL_TESTE_INICIOS", inicios.wstring());

    constexpr auto limite = std::chrono::seconds(3);
    const auto inicio = std::chrono::steady_clock::now();
    std::vector<std::future<std::string_view>> respostas;
    for (int i = 0; i < 20; ++i)
        respostas.push_back(std::async(std::launch::async, [&] {
            return sessao::sessao_arcanemp(sistema::ambiente_do_sistema(), sistema::processos_do_sistema(),
                                           limite);
        }));
    for (auto& resposta : respostas) {
        ASSERT_EQ(resposta.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(resposta.get(), "nada");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, limite);

    std::vector<DWORD> pids;
    std::ifstream lista(inicios);
    for (DWORD pid = 0; lista >> pid;)
        pids.push_back(pid);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(apoio::processo_terminou(pids[0]));
}

} // namespace
