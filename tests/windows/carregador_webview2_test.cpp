// The WebView2 SDK's static loader as the programs link it, under Wine, where no WebView2 runtime exists:
// its Visual C++ run-time pieces hold (thread-local epoch, thread-safe statics from several threads) and it
// reports the runtime missing; the setup program then logs "erro ao abrir" with that cause and ends with 0.
#include "casca/win32/carregador_msvc.hpp"
#include "casca/win32/webview2.hpp"
#include "windows/apoio_win32.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

constexpr HRESULT sem_runtime = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

} // namespace

TEST(CarregadorWebView2, SemRuntimeOCarregadorRespondeArquivoNaoEncontradoEmCadaFio) {
    EXPECT_TRUE(casca::win32::tls_do_carregador_coerente());
    // Several threads at once through the loader's local statics, twice each.
    std::vector<HRESULT> resultados(8, S_OK);
    std::vector<std::thread> fios;
    for (std::size_t i = 0; i < 4; ++i)
        fios.emplace_back([&resultados, i] {
            for (std::size_t vez = 0; vez < 2; ++vez) {
                casca::win32::TextoCom versao;
                resultados[i * 2 + vez] =
                    GetAvailableCoreWebView2BrowserVersionString(nullptr, versao.receber());
                EXPECT_TRUE(versao.vazio());
            }
        });
    for (auto& fio : fios)
        fio.join();
    for (HRESULT resultado : resultados)
        EXPECT_EQ(resultado, sem_runtime);
}

TEST(SetupWindows, SemRuntimeRegistraErroAoAbrirESaiComZero) {
    const fs::path setup =
        apoio::pasta_programas().parent_path().parent_path() / "desktop" / "Orvel-RP-Setup.exe";
    ASSERT_TRUE(fs::exists(setup)) << setup.string();
    apoio::PastaTemporaria temporaria("orvel-setup-sem-runtime");
    // The log goes to the temporary folder, which the system takes from TMP (then TEMP).
    wchar_t antigo_tmp[MAX_PATH * 2]{}, antigo_temp[MAX_PATH * 2]{};
    const bool tinha_tmp = GetEnvironmentVariableW(L"TMP", antigo_tmp, MAX_PATH * 2) > 0;
    const bool tinha_temp = GetEnvironmentVariableW(L"TEMP", antigo_temp, MAX_PATH * 2) > 0;
    SetEnvironmentVariableW(L"TMP", (*temporaria).c_str());
    SetEnvironmentVariableW(L"TEMP", (*temporaria).c_str());
    std::wstring linha = L"\"" + setup.wstring() + L"\"";
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION info{};
    const BOOL criado =
        CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio, &info);
    SetEnvironmentVariableW(L"TMP", tinha_tmp ? antigo_tmp : nullptr);
    SetEnvironmentVariableW(L"TEMP", tinha_temp ? antigo_temp : nullptr);
    ASSERT_TRUE(criado);
    CloseHandle(info.hThread);
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0) << "a safety net";
    DWORD codigo = 99;
    GetExitCodeProcess(info.hProcess, &codigo);
    CloseHandle(info.hProcess);
    EXPECT_EQ(codigo, 0u);

    const std::string log = ler(*temporaria / "orvel-rp-setup.log");
    const std::regex esperado(
        R"(\[\d+\] iniciando o instalador [0-9.]+ \(NSIS embutido: \d+ bytes\)\n)"
        R"(\[\d+\] erro ao abrir: the Microsoft Edge WebView2 runtime is missing )"
        R"(\(HRESULT 0x80070002\): install the WebView2 runtime and start the program again\n)");
    EXPECT_TRUE(std::regex_match(log, esperado)) << log;
}
