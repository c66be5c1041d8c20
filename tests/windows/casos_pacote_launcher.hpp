// The cases of the launcher's installer package run under Wine, for one package that a test program names
// (INSTANTIATE_TEST_SUITE_P over PacoteLauncher with a Pacote): silent installation, its files, registry
// values and shortcuts, the setup's installer run and locator, the folder recorded by an earlier
// installation, "/D=" with blanks, and the uninstaller. pacote_launcher_test runs them on the real 32-bit
// package where 32-bit programs start, pacote_launcher_x64_test on its 64-bit twin everywhere. Every folder
// the package writes to (Desktop, Start-menu programs, local and roaming application data) is pointed at a
// temporary folder for the test (apoio_pacote.hpp), and the WebView2 runtime is declared present so that
// nothing is downloaded.
#pragma once

#include "apoio_pacote.hpp"
#include "definicoes.hpp"
#include "setup/estado.hpp"
#include "setup/instalacao.hpp"
#include "setup/localizar.hpp"
#include "sistema/processos.hpp"

#include <cstdio>

namespace {

using namespace apoio_pacote;

// A package under test and the program it installs as orvel-rp-launcher.exe.
struct Pacote {
    std::string nome; // names the cases: "x86", "x64"
    fs::path arquivo;
    fs::path launcher;
};

std::string nome_do_pacote(const testing::TestParamInfo<Pacote>& info) {
    return info.param.nome;
}

void PrintTo(const Pacote& pacote, std::ostream* saida) {
    *saida << pacote.arquivo.string();
}

std::wstring largo(const std::string& texto) {
    return fs::path(texto).wstring();
}

const std::wstring chave_comando_arcanemp = L"Software\\Classes\\arcanemp\\shell\\open\\command";

// Under Wine, whose taskkill.exe refuses "/T", the stand-in (programas/taskkill_falso.exe) takes the place
// of Wine's own for the length of a test in the one folder where the package under test finds it through
// "$SYSDIR": system32 for a 64-bit package, syswow64 (system32 as a 32-bit process sees it) for a 32-bit
// one. Wine is told to load that file there instead of its built-in program (a DLL override in the Wine
// user's registry, read by every new process), and its own is put back at the end. Where that folder holds
// no taskkill.exe of Wine's (a prefix whose 32-bit half never booted has an empty syswow64), nothing is
// placed and pronto() is false, with the reason in motivo(). On Windows nothing changes.
class TaskkillDeTeste {
public:
    explicit TaskkillDeTeste(const fs::path& pacote) {
        if (!apoio::sob_wine()) {
            pronto_ = true;
            return;
        }
        DWORD tipo = 0;
        if (!GetBinaryTypeW(pacote.c_str(), &tipo)) {
            motivo_ = "the package's kind (32 or 64-bit) is unknown: " + pacote.string();
            return;
        }
        wchar_t pasta[MAX_PATH];
        const UINT n = tipo == SCS_32BIT_BINARY ? GetSystemWow64DirectoryW(pasta, MAX_PATH)
                                                : GetSystemDirectoryW(pasta, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) {
            motivo_ = "this system has no folder for the package's taskkill.exe";
            return;
        }
        trocar(fs::path(std::wstring(pasta, n)));
    }
    ~TaskkillDeTeste() {
        if (!pasta_)
            return;
        RegDeleteKeyValueW(HKEY_CURRENT_USER, substituicoes, L"taskkill.exe");
        std::error_code ignorado;
        fs::rename(*pasta_ / "taskkill.exe.wine", *pasta_ / "taskkill.exe", ignorado);
    }
    TaskkillDeTeste(const TaskkillDeTeste&) = delete;
    TaskkillDeTeste& operator=(const TaskkillDeTeste&) = delete;
    // Whether the package finds a taskkill.exe that ends the client: Windows's own, or the stand-in.
    bool pronto() const { return pronto_; }
    bool substituto() const { return pasta_.has_value(); }
    const std::string& motivo() const { return motivo_; }

private:
    void trocar(const fs::path& pasta) {
        const auto proprio = pasta / "taskkill.exe";
        const auto guardado = pasta / "taskkill.exe.wine";
        std::error_code erro;
        if (!fs::exists(guardado)) { // else a run that ended early left the stand-in in its place
            if (!fs::exists(proprio)) {
                motivo_ = "Wine has no taskkill.exe of its own in " + pasta.string() +
                          " for the stand-in to replace (a prefix whose 32-bit half never booted has none "
                          "in syswow64), so the uninstaller cannot end the client here";
                return;
            }
            fs::rename(proprio, guardado, erro);
            if (erro) {
                ADD_FAILURE() << "Wine's taskkill.exe cannot be moved aside in " << pasta << ": "
                              << erro.message();
                return;
            }
        }
        pasta_ = pasta;
        EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, substituicoes, L"taskkill.exe", REG_SZ, L"native",
                                  sizeof(L"native")),
                  ERROR_SUCCESS);
        fs::copy_file(apoio::pasta_programas() / "taskkill_falso.exe", proprio,
                      fs::copy_options::overwrite_existing, erro);
        if (erro) {
            ADD_FAILURE() << "the stand-in taskkill.exe cannot be placed in " << pasta << ": "
                          << erro.message();
            return;
        }
        pronto_ = true;
    }
    static constexpr const wchar_t* substituicoes = L"Software\\Wine\\DllOverrides";
    std::optional<fs::path> pasta_; // where Wine's own was put aside
    bool pronto_ = false;
    std::string motivo_;
};

class PacoteLauncher : public PastasDoPacote, public testing::WithParamInterface<Pacote> {
protected:
    fs::path pacote() const override { return GetParam().arquivo; }
    fs::path dados() const { return local() / "OrvelRP"; }

    void conferir_instalacao(const fs::path& pasta) {
        const auto exe = pasta / "orvel-rp-launcher.exe";
        const auto desinstalador = pasta / "uninstall.exe";
        ASSERT_TRUE(fs::exists(exe)) << exe;
        ASSERT_TRUE(fs::exists(desinstalador));
        EXPECT_EQ(ler(exe), ler(GetParam().launcher)) << "the launcher, byte for byte";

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

    DWORD desinstalar(const std::wstring& extra = L"") {
        return executar(L"\"" + (pasta_padrao() / "uninstall.exe").wstring() + L"\" /S" +
                        (extra.empty() ? L"" : L" " + extra));
    }
};

TEST_P(PacoteLauncher, InstalacaoSilenciosaNaPastaPadrao) {
    EXPECT_EQ(setup::localizar_launcher(), std::nullopt);
    EXPECT_EQ(instalar(), 0u);
    conferir_instalacao(pasta_padrao());
}

TEST_P(PacoteLauncher, ReinstalaNaPastaGravadaESemEntradaAchaPelaPastaPadrao) {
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

// The setup's installer run with this package as its embedded one: written to the temporary folder, run
// with "/S", removed, and the installed launcher found.
TEST_P(PacoteLauncher, InstalacaoPeloSetupComOPacoteEmbutido) {
    const std::string bytes = ler(pacote());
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

TEST_P(PacoteLauncher, DesinstaladorRemoveOQueInstalouEOsDadosDoLauncher) {
    TaskkillDeTeste taskkill(pacote());
    if (!taskkill.pronto())
        GTEST_SKIP() << taskkill.motivo();
    ASSERT_EQ(instalar(), 0u);
    const auto cliente = dados() / "ArcaneMP" / "ArcaneMPLauncher.exe";
    fs::create_directories(cliente.parent_path());
    fs::copy_file(apoio::pasta_programas() / "cliente_arcanemp.exe", cliente);
    std::ofstream(dados() / "baixando.part") << "x";
    std::ofstream(desktop() / "ArcaneMP.lnk") << "lnk";
    por_texto(chave_comando_arcanemp, nullptr, L"\"" + cliente.wstring() + L"\" \"%1\"");
    por_texto(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Orvel-RP-Launcher", L"x");
    // The desktop shortcut now points elsewhere: the uninstaller leaves it.
    const auto outro = *raiz / "outro.exe";
    apontar_atalho(desktop() / "Orvel-RP-Launcher.lnk", outro);

    // The installed client runs (it waits for a file that never comes) while the uninstaller works.
    const auto registro = *raiz / "cliente.txt";
    apoio::VariavelTemporaria registro_cliente{L"ORVEL_CLIENTE_REGISTRO", registro.wstring()};
    apoio::VariavelTemporaria espera_cliente{L"ORVEL_CLIENTE_ESPERA", (*raiz / "nunca").wstring()};
    Processo aberto(L"\"" + cliente.wstring() + L"\"");
    ASSERT_TRUE(aberto.iniciado());
    ASSERT_TRUE(apoio::aguardar_arquivo(registro)) << "the client did not start";
    const auto chamada_taskkill = *raiz / "taskkill.txt";
    apoio::VariavelTemporaria registro_taskkill{L"ORVEL_TASKKILL_REGISTRO", chamada_taskkill.wstring()};

    EXPECT_EQ(desinstalar(), 0u);
    ASSERT_TRUE(aguardar_sumir(dados()));

    EXPECT_TRUE(aberto.terminou(30s)) << "the running ArcaneMPLauncher.exe was not ended";
    if (taskkill.substituto()) {
        EXPECT_EQ(ler(chamada_taskkill), "/F\n/T\n/IM\nArcaneMPLauncher.exe\n");
    }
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

TEST_P(PacoteLauncher, DesinstaladorComDeleteAppDataEEsquemaDeOutroPrograma) {
    ASSERT_EQ(instalar(), 0u);
    const std::string id = definicoes::identificador;
    fs::create_directories(roaming() / id / "EBWebView");
    fs::create_directories(local() / id / "EBWebView");
    fs::create_directories(dados());
    const std::wstring outro_cliente = L"\"C:\\Jogos\\ArcaneMP\\ArcaneMPLauncher.exe\" \"%1\"";
    por_texto(chave_comando_arcanemp, nullptr, outro_cliente);
    std::ofstream(desktop() / "ArcaneMP.lnk") << "lnk";

    EXPECT_EQ(desinstalar(L"/DELETEAPPDATA"), 0u);
    ASSERT_TRUE(aguardar_sumir(dados()));

    EXPECT_FALSE(chave_existe(L"Software\\orvelrp"));
    EXPECT_FALSE(fs::exists(roaming() / id));
    EXPECT_FALSE(fs::exists(local() / id));
    // The scheme points at another ArcaneMP and no client sits in the data folder: both stay.
    EXPECT_EQ(texto_reg(chave_comando_arcanemp, nullptr), outro_cliente);
    EXPECT_TRUE(fs::exists(desktop() / "ArcaneMP.lnk"));
    EXPECT_FALSE(fs::exists(desktop() / "Orvel-RP-Launcher.lnk"));
}

// The `arcanemp` scheme's key goes only when its command starts with the data folder's "ArcaneMP\" (letter
// case aside, one leading quote dropped); a command anywhere else keeps it.
TEST_P(PacoteLauncher, DesinstaladorApagaOEsquemaSoQuandoApontaParaOClienteDosDados) {
    const auto maiusculas = [](std::wstring texto) {
        CharUpperBuffW(texto.data(), static_cast<DWORD>(texto.size()));
        return texto;
    };
    struct Caso {
        const char* nome;
        std::wstring comando;
        bool apagada;
    };
    const Caso casos[] = {
        {"sem aspas, em maiusculas",
         maiusculas((dados() / "ArcaneMP" / "ArcaneMPLauncher.exe").wstring()) + L" %1", true},
        {"pasta de preparo do cliente",
         L"\"" + (dados() / "ArcaneMP.novo" / "ArcaneMPLauncher.exe").wstring() + L"\"", false},
        {"outra pasta de dados com o mesmo comeco",
         L"\"" + (local() / "OrvelRP2" / "ArcaneMP" / "ArcaneMPLauncher.exe").wstring() + L"\"", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_EQ(instalar(), 0u);
        fs::create_directories(dados());
        por_texto(chave_comando_arcanemp, nullptr, caso.comando);
        EXPECT_EQ(desinstalar(), 0u);
        ASSERT_TRUE(aguardar_sumir(dados()));
        EXPECT_EQ(chave_existe(L"Software\\Classes\\arcanemp"), !caso.apagada);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\arcanemp");
    }
}

} // namespace
