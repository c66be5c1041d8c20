// The cases of the installer package's plug-in, called under Wine from a small NSIS program (the probe,
// tests/windows/pacote/sonda-plugin.nsi) as the package calls it: the bootstrapper download refuses plain
// http before connecting, a download that cannot connect reports an error, an unsigned program is never
// started, and the text operations answer as the package expects. A test program names the probe
// (INSTANTIATE_TEST_SUITE_P over PluginPacote): plugin_pacote_test the 32-bit one around the package's own
// plug-in, plugin_pacote_x64_test the 64-bit one around the twin's.
#pragma once

#include "apoio_win32.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

fs::path do_build(const std::string& relativo) {
    std::wstring caminho = L"Z:" + fs::path(std::string(ORVEL_BUILD) + "/" + relativo).wstring();
    for (auto& c : caminho)
        if (c == L'/')
            c = L'\\';
    return caminho;
}

// "name=answer" lines of a UTF-16LE file with a byte-order mark.
std::map<std::wstring, std::wstring> respostas(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream bytes;
    bytes << entrada.rdbuf();
    const std::string b = bytes.str();
    std::wstring texto(reinterpret_cast<const wchar_t*>(b.data()), b.size() / 2);
    if (!texto.empty() && texto.front() == 0xFEFF)
        texto.erase(0, 1);
    std::map<std::wstring, std::wstring> mapa;
    std::wistringstream linhas(texto);
    for (std::wstring linha; std::getline(linhas, linha);) {
        if (!linha.empty() && linha.back() == L'\r')
            linha.pop_back();
        if (auto igual = linha.find(L'='); igual != std::wstring::npos)
            mapa[linha.substr(0, igual)] = linha.substr(igual + 1);
    }
    return mapa;
}

// The probe, by the path under the build tree, and the name of its cases ("x86", "x64").
struct Sonda {
    std::string nome;
    std::string caminho;
};

std::string nome_da_sonda(const testing::TestParamInfo<Sonda>& info) {
    return info.param.nome;
}

void PrintTo(const Sonda& sonda, std::ostream* saida) {
    *saida << sonda.caminho;
}

class PluginPacote : public testing::TestWithParam<Sonda> {};

TEST_P(PluginPacote, DownloadSoHttpsProgramaSoAssinadoEOperacoesDeTexto) {
    const auto sonda = do_build(GetParam().caminho);
    ASSERT_TRUE(fs::exists(sonda)) << sonda;
    if (!apoio::programa_inicia(sonda))
        GTEST_SKIP() << "this machine cannot start the 32-bit NSIS program " << sonda.string()
                     << " (no 32-bit code runs here); the 64-bit plug-in is tested instead";
    apoio::PastaTemporaria pasta("orvel-plugin");
    const auto resultado = *pasta / "resultado.txt";
    const auto marca = *pasta / "rodou.txt";
    const auto programa = *pasta / "sem-assinatura.exe";
    fs::copy_file(apoio::pasta_programas() / "grava_argumentos.exe", programa);

    std::wstring linha = L"\"" + sonda.wstring() + L"\" /RESULTADO=\"" + resultado.wstring() +
                         L"\" /PROGRAMA=\"" + programa.wstring() + L"\" /MARCA=\"" + marca.wstring() + L"\"";
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION processo{};
    ASSERT_TRUE(CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &inicio, &processo));
    WaitForSingleObject(processo.hProcess, 300'000);
    CloseHandle(processo.hThread);
    CloseHandle(processo.hProcess);

    auto r = respostas(resultado);
    EXPECT_EQ(r[L"http"], L"o endereço não é https");
    EXPECT_FALSE(r[L"https"].empty());
    EXPECT_NE(r[L"https"], L"OK");
    EXPECT_TRUE(r[L"assinado"].starts_with(L"assinatura inválida")) << r[L"assinado"];
    EXPECT_FALSE(fs::exists(marca)) << "an unsigned program must not run";
    EXPECT_EQ(r[L"versao"], L"1");
    EXPECT_EQ(r[L"pre"], L"-1");
    EXPECT_EQ(r[L"substituir"], L"a\\b\\c");
    EXPECT_EQ(r[L"em_uso"], L"livre");
}

} // namespace
