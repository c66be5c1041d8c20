// The launcher's installer package as makensis made it, run under Wine (it is a 32-bit program): silent
// installation, its files, registry values and shortcuts, the setup's locator and installer run, the folder
// recorded by an earlier installation, "/D=" with blanks, and the uninstaller. Every folder the package
// writes to (Desktop, Start-menu programs, local and roaming application data) is pointed at a temporary
// folder for the test (apoio_pacote.hpp), and the WebView2 runtime is declared present so that nothing is
// downloaded.
#include "apoio_pacote.hpp"
#include "definicoes.hpp"
#include "setup/estado.hpp"
#include "setup/instalacao.hpp"
#include "setup/localizar.hpp"
#include "sistema/processos.hpp"

#include <cstdio>

namespace {

using namespace apoio_pacote;

std::wstring largo(const std::string& texto) {
    return fs::path(texto).wstring();
}

fs::path pacote_real() {
    return do_build("desktop/nsis/Orvel-RP-Launcher_" + std::string(definicoes::versao) + "_x86-setup.exe");
}

class PacoteLauncher : public PastasDoPacote {
protected:
    fs::path pacote() const override { return pacote_real(); }

    void conferir_instalacao(const fs::path& pasta) {
        const auto exe = pasta / "orvel-rp-launcher.exe";
        const auto desinstalador = pasta / "uninstall.exe";
        ASSERT_TRUE(fs::exists(exe)) << exe;
        ASSERT_TRUE(fs::exists(desinstalador));
        EXPECT_EQ(ler(exe), ler(do_build("desktop/orvel-rp-launcher.exe"))) << "the launcher, byte for byte";

        const std::wstring quoted_exe = L"\"" + exe.wstring() + L"\"";
        EXPECT_EQ(texto_reg(chave_produto, nullptr), pasta.wstring());
        EXPECT_EQ(texto_reg(chave_desinstalar, L"MainBinaryName"), L"orvel-rp-launcher.exe");
        EXPECT_EQ(texto_reg(chave_desinstalar, L"DisplayName"), L"Orvel-RP-Launcher");
        EXPECT_EQ(texto_reg(chave_desinstalar, L"DisplayIcon"), quoted_exe);
        EXPECT_EQ(texto_reg(chave_desinstalar, L"DisplayVersion"), largo(definicoes::versao));
        EXPECT_EQ(texto_reg(chave_desinstalar, L"Publisher"), L"orvelrp");
        EXPECT_EQ(texto_reg(chave_desinstalar, L"InstallLocation"), L"\"" + pasta.wstring() + L"\"");
        EXPECT_EQ(texto_reg(chave_desinstalar, L"UninstallString"), L"\"" + desinstalador.wstring() + L"\"");
        EXPECT_EQ(dword_reg(chave_desinstalar, L"NoModify"), 1u);
        EXPECT_EQ(dword_reg(chave_desinstalar, L"NoRepair"), 1u);
        EXPECT_EQ(dword_reg(chave_desinstalar, L"EstimatedSize"),
                  fs::file_size(desinstalador) / 1024 + fs::file_size(exe) / 1024);
        EXPECT_EQ(texto_reg(chave_produto, L"Installer Language"), std::nullopt)
            << "written only interactively";

        const bool com_id = guarda_id_de_atalho(*raiz);
        if (!com_id)
            std::printf("note: this system keeps no AppUserModelID on shortcuts; that check is skipped\n");
        for (const auto& lnk : {programas() / "Orvel-RP-Launcher.lnk", desktop() / "Orvel-RP-Launcher.lnk"}) {
            auto atalho = ler_atalho(lnk);
            ASSERT_TRUE(atalho) << lnk;
            EXPECT_EQ(atalho->alvo, exe.wstring()) << lnk;
            if (com_id) {
                EXPECT_EQ(atalho->id, largo(definicoes::identificador)) << lnk;
            }
        }

        // The setup's locator finds it through "DisplayIcon".
        auto achado = setup::localizar_launcher();
        ASSERT_TRUE(achado);
        EXPECT_TRUE(fs::equivalent(*achado, exe));
    }
};

TEST_F(PacoteLauncher, InstalacaoSilenciosaNaPastaPadrao) {
    EXPECT_EQ(setup::localizar_launcher(), std::nullopt);
    EXPECT_EQ(instalar(), 0u);
    conferir_instalacao(pasta_padrao());
}

TEST_F(PacoteLauncher, ReinstalaNaPastaGravadaESemEntradaAchaPelaPastaPadrao) {
    const auto escolhida = *raiz / "Pasta Com Espaços" / "Meu Launcher";
    EXPECT_EQ(instalar(L"/D=" + escolhida.wstring()), 0u);
    conferir_instalacao(escolhida);
    EXPECT_FALSE(fs::exists(pasta_padrao()));

    // A second installation without "/D=" goes into the recorded folder, and the existing shortcuts stay
    // the only ones, pointed at the same executable.
    EXPECT_EQ(instalar(), 0u);
    conferir_instalacao(escolhida);
    EXPECT_FALSE(fs::exists(pasta_padrao()));

    // With the uninstall entry gone, the locator falls back to the default folder only.
    RegDeleteTreeW(HKEY_CURRENT_USER, chave_desinstalar.c_str());
    EXPECT_EQ(setup::localizar_launcher(), std::nullopt);
    fs::create_directories(pasta_padrao());
    fs::copy_file(escolhida / "orvel-rp-launcher.exe", pasta_padrao() / "orvel-rp-launcher.exe");
    auto achado = setup::localizar_launcher();
    ASSERT_TRUE(achado);
    EXPECT_TRUE(fs::equivalent(*achado, pasta_padrao() / "orvel-rp-launcher.exe"));
}

TEST_F(PacoteLauncher, LocalizadorComValoresDeOutrosTipos) {
    const auto exe = *raiz / "bin" / "orvel-rp-launcher.exe";
    fs::create_directories(exe.parent_path());
    std::ofstream(exe) << "MZ";
    struct Caso {
        DWORD tipo;
        std::wstring valor;
        bool achado;
    };
    const Caso casos[] = {
        {REG_SZ, L"\"" + exe.wstring() + L"\",0", true},
        {REG_EXPAND_SZ, exe.wstring(), true},
        {REG_MULTI_SZ, exe.wstring() + L'\0', true},
        // Lines are joined with line feeds: the whole text names no file.
        {REG_MULTI_SZ, std::wstring(L"x.ico") + L'\0' + exe.wstring() + L'\0', false},
        {REG_MULTI_SZ, exe.wstring() + L'\0' + L"x.ico" + L'\0', false},
    };
    for (const auto& caso : casos) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, chave_desinstalar.c_str(), L"DisplayIcon", caso.tipo,
                                  caso.valor.c_str(),
                                  static_cast<DWORD>((caso.valor.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        EXPECT_EQ(setup::localizar_launcher().has_value(), caso.achado) << caso.tipo;
    }
    const DWORD numero = 7;
    RegSetKeyValueW(HKEY_CURRENT_USER, chave_desinstalar.c_str(), L"DisplayIcon", REG_DWORD, &numero,
                    sizeof(numero));
    EXPECT_EQ(setup::localizar_launcher(), std::nullopt);
}

TEST_F(PacoteLauncher, InstalacaoPeloSetupComOPacoteEmbutido) {
    const std::string bytes = ler(pacote_real());
    auto contexto = setup::contexto_do_sistema(
        std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    const auto temporaria = *raiz / "tmp";
    fs::create_directories(temporaria);
    contexto.pasta_temporaria = [&] {
        return temporaria;
    };
    casca::Guardado<setup::Estado> estado;
    EXPECT_EQ(setup::executar_instalador_embutido(estado, contexto), "pronto");
    EXPECT_TRUE(fs::is_empty(temporaria)) << "the package and its private folder are gone";
    EXPECT_EQ(estado.copiar().fase, std::nullopt);
    conferir_instalacao(pasta_padrao());
}

TEST_F(PacoteLauncher, DesinstaladorRemoveOQueInstalouEOsDadosDoLauncher) {
    ASSERT_EQ(instalar(), 0u);
    const auto dados = local() / "OrvelRP";
    const auto cliente = dados / "ArcaneMP" / "ArcaneMPLauncher.exe";
    fs::create_directories(cliente.parent_path());
    std::ofstream(cliente) << "MZ";
    std::ofstream(dados / "baixando.part") << "x";
    std::ofstream(desktop() / "ArcaneMP.lnk") << "lnk";
    por_texto(L"Software\\Classes\\arcanemp\\shell\\open\\command", nullptr,
              L"\"" + cliente.wstring() + L"\" \"%1\"");
    por_texto(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Orvel-RP-Launcher", L"x");
    // The desktop shortcut now points elsewhere: the uninstaller leaves it.
    const auto outro = *raiz / "outro.exe";
    apontar_atalho(desktop() / "Orvel-RP-Launcher.lnk", outro);

    EXPECT_EQ(executar(L"\"" + (pasta_padrao() / "uninstall.exe").wstring() + L"\" /S"), 0u);
    ASSERT_TRUE(aguardar_sumir(dados));

    EXPECT_FALSE(fs::exists(pasta_padrao()));
    EXPECT_FALSE(fs::exists(programas() / "Orvel-RP-Launcher.lnk"));
    EXPECT_TRUE(fs::exists(desktop() / "Orvel-RP-Launcher.lnk"));
    EXPECT_FALSE(fs::exists(desktop() / "ArcaneMP.lnk"));
    EXPECT_FALSE(chave_existe(chave_desinstalar));
    EXPECT_FALSE(chave_existe(L"Software\\Classes\\arcanemp"));
    EXPECT_EQ(texto_reg(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Orvel-RP-Launcher"),
              std::nullopt);
    // Without /DELETEAPPDATA the recorded folder stays, so a later installation goes there again.
    EXPECT_EQ(texto_reg(chave_produto, nullptr), pasta_padrao().wstring());
}

TEST_F(PacoteLauncher, DesinstaladorComDeleteAppDataEEsquemaDeOutroPrograma) {
    ASSERT_EQ(instalar(), 0u);
    const std::string id = definicoes::identificador;
    fs::create_directories(roaming() / id / "EBWebView");
    fs::create_directories(local() / id / "EBWebView");
    fs::create_directories(local() / "OrvelRP");
    const std::wstring outro_cliente = L"\"C:\\Jogos\\ArcaneMP\\ArcaneMPLauncher.exe\" \"%1\"";
    por_texto(L"Software\\Classes\\arcanemp\\shell\\open\\command", nullptr, outro_cliente);
    std::ofstream(desktop() / "ArcaneMP.lnk") << "lnk";

    EXPECT_EQ(executar(L"\"" + (pasta_padrao() / "uninstall.exe").wstring() + L"\" /S /DELETEAPPDATA"), 0u);
    ASSERT_TRUE(aguardar_sumir(local() / "OrvelRP"));

    EXPECT_FALSE(chave_existe(L"Software\\orvelrp"));
    EXPECT_FALSE(fs::exists(roaming() / id));
    EXPECT_FALSE(fs::exists(local() / id));
    // The scheme points at another ArcaneMP and no client sits in the data folder: both stay.
    EXPECT_EQ(texto_reg(L"Software\\Classes\\arcanemp\\shell\\open\\command", nullptr), outro_cliente);
    EXPECT_TRUE(fs::exists(desktop() / "ArcaneMP.lnk"));
    EXPECT_FALSE(fs::exists(desktop() / "Orvel-RP-Launcher.lnk"));
}

} // namespace
