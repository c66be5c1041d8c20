// The launcher's installer package as makensis made it, run under Wine (it is a 32-bit program): silent
// installation, its files, registry values and shortcuts, the setup's locator and installer run, the folder
// recorded by an earlier installation, "/D=" with blanks, and the uninstaller. Every folder the package
// writes to (Desktop, Start-menu programs, local and roaming application data) is pointed at a temporary
// folder for the test, and the WebView2 runtime is declared present so that nothing is downloaded.
#include "apoio_win32.hpp"
#include "definicoes.hpp"
#include "setup/estado.hpp"
#include "setup/instalacao.hpp"
#include "setup/localizar.hpp"
#include "sistema/processos.hpp"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::wstring chave_desinstalar =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvel-RP-Launcher";
const std::wstring chave_produto = L"Software\\orvelrp\\Orvel-RP-Launcher";
const std::wstring pastas_usuario =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const std::wstring cliente_webview2 =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// PKEY_AppUserModel_ID.
const PROPERTYKEY chave_id_aplicativo = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

std::wstring largo(const std::string& texto) {
    return fs::path(texto).wstring();
}

// A path of the build tree (a Unix path) as Wine sees it.
fs::path do_build(const std::string& relativo) {
    std::wstring caminho = L"Z:" + largo(std::string(ORVEL_BUILD) + "/" + relativo);
    for (auto& c : caminho)
        if (c == L'/')
            c = L'\\';
    return caminho;
}

fs::path pacote() {
    return do_build("desktop/nsis/Orvel-RP-Launcher_" + std::string(definicoes::versao) + "_x86-setup.exe");
}

std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

std::optional<std::wstring> texto_reg(const std::wstring& chave, const wchar_t* nome) {
    wchar_t valor[4096];
    DWORD tamanho = sizeof(valor);
    if (RegGetValueW(HKEY_CURRENT_USER, chave.c_str(), nome, RRF_RT_REG_SZ, nullptr, valor, &tamanho) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(valor);
}

std::optional<DWORD> dword_reg(const std::wstring& chave, const wchar_t* nome) {
    DWORD valor = 0;
    DWORD tamanho = sizeof(valor);
    if (RegGetValueW(HKEY_CURRENT_USER, chave.c_str(), nome, RRF_RT_REG_DWORD, nullptr, &valor, &tamanho) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return valor;
}

bool chave_existe(const std::wstring& chave) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, chave.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

void por_texto(const std::wstring& chave, const wchar_t* nome, const std::wstring& valor,
               DWORD tipo = REG_SZ) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, chave.c_str(), nome, tipo, valor.c_str(),
                              static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Target and application user model identifier of a shortcut.
struct Atalho {
    std::wstring alvo;
    std::wstring id;
};

std::optional<Atalho> ler_atalho(const fs::path& lnk) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return std::nullopt;
    std::optional<Atalho> atalho;
    IPersistFile* arquivo = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&arquivo)))) {
        if (SUCCEEDED(arquivo->Load(lnk.c_str(), STGM_READ))) {
            wchar_t alvo[MAX_PATH * 4] = {};
            link->GetPath(alvo, MAX_PATH * 4, nullptr, SLGP_RAWPATH);
            atalho = Atalho{alvo, L""};
            IPropertyStore* propriedades = nullptr;
            if (SUCCEEDED(
                    link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&propriedades)))) {
                PROPVARIANT valor;
                PropVariantInit(&valor);
                if (SUCCEEDED(propriedades->GetValue(chave_id_aplicativo, &valor)) && valor.vt == VT_LPWSTR)
                    atalho->id = valor.pwszVal;
                PropVariantClear(&valor);
                propriedades->Release();
            }
        }
        arquivo->Release();
    }
    link->Release();
    return atalho;
}

// Whether this system keeps a shortcut's application user model identifier (Wine 8 does not store it).
bool guarda_id_de_atalho(const fs::path& pasta) {
    const auto lnk = pasta / "sonda.lnk";
    bool guardou = false;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath(L"C:\\windows\\notepad.exe");
    IPropertyStore* propriedades = nullptr;
    IPersistFile* arquivo = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&propriedades))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&arquivo)))) {
        PROPVARIANT valor;
        PropVariantInit(&valor);
        valor.vt = VT_LPWSTR;
        valor.pwszVal = const_cast<wchar_t*>(L"sonda");
        if (SUCCEEDED(propriedades->SetValue(chave_id_aplicativo, valor)) &&
            SUCCEEDED(propriedades->Commit()) && SUCCEEDED(arquivo->Save(lnk.c_str(), TRUE)))
            guardou = ler_atalho(lnk).value_or(Atalho{}).id == L"sonda";
    }
    if (arquivo)
        arquivo->Release();
    if (propriedades)
        propriedades->Release();
    link->Release();
    std::error_code ignorado;
    fs::remove(lnk, ignorado);
    return guardou;
}

void redirecionar_atalho(const fs::path& lnk, const fs::path& alvo) {
    IShellLinkW* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&link))));
    IPersistFile* arquivo = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&arquivo))));
    EXPECT_TRUE(SUCCEEDED(arquivo->Load(lnk.c_str(), STGM_READWRITE)));
    EXPECT_TRUE(SUCCEEDED(link->SetPath(alvo.c_str())));
    EXPECT_TRUE(SUCCEEDED(arquivo->Save(nullptr, TRUE)));
    arquivo->Release();
    link->Release();
}

// Runs a command line (the package's own rules: "/D=" last and unquoted) and waits for its exit code.
DWORD executar(std::wstring linha) {
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION processo{};
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &inicio, &processo))
        return 0xFFFFFFFF;
    WaitForSingleObject(processo.hProcess, 600'000);
    DWORD codigo = 0xFFFFFFFF;
    GetExitCodeProcess(processo.hProcess, &codigo);
    CloseHandle(processo.hThread);
    CloseHandle(processo.hProcess);
    return codigo;
}

// The uninstaller hands its work to a copy of itself and returns at once: wait for the copy's last step.
bool aguardar_sumir(const fs::path& caminho) {
    for (int i = 0; i < 3000; ++i) {
        if (!fs::exists(caminho))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class PacoteLauncher : public ::testing::Test {
protected:
    apoio::PastaTemporaria raiz{"orvel-pacote"};
    std::map<std::wstring, std::optional<std::wstring>> pastas_antes;
    std::optional<std::wstring> local_antes;

    fs::path desktop() const { return *raiz / "Desktop"; }
    fs::path programas() const { return *raiz / "Programas"; }
    fs::path local() const { return *raiz / "Local"; }
    fs::path roaming() const { return *raiz / "Roaming"; }
    fs::path pasta_padrao() const { return local() / "Orvel-RP-Launcher"; }

    static void limpar_registro() {
        RegDeleteTreeW(HKEY_CURRENT_USER, chave_desinstalar.c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\orvelrp");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\arcanemp");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           L"Orvel-RP-Launcher");
    }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(pacote())) << pacote();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (const auto& p : {desktop(), programas(), local(), roaming()})
            fs::create_directories(p);
        const std::pair<const wchar_t*, fs::path> pastas[] = {{L"Desktop", desktop()},
                                                              {L"Programs", programas()},
                                                              {L"Local AppData", local()},
                                                              {L"AppData", roaming()}};
        for (const auto& [nome, pasta] : pastas) {
            pastas_antes[nome] = std::nullopt;
            wchar_t valor[4096];
            DWORD tamanho = sizeof(valor);
            if (RegGetValueW(HKEY_CURRENT_USER, pastas_usuario.c_str(), nome,
                             RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, valor,
                             &tamanho) == ERROR_SUCCESS)
                pastas_antes[nome] = valor;
            por_texto(pastas_usuario, nome, pasta.wstring(), REG_EXPAND_SZ);
        }
        wchar_t antes[32768];
        if (const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", antes, 32768))
            local_antes = std::wstring(antes, n);
        SetEnvironmentVariableW(L"LOCALAPPDATA", local().c_str());
        SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"winemenubuilder.exe=d;mscoree,mshtml=");
        por_texto(cliente_webview2, L"pv", L"120.0.2210.91");
        limpar_registro();
    }

    void TearDown() override {
        limpar_registro();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate");
        for (const auto& [nome, valor] : pastas_antes) {
            if (valor)
                por_texto(pastas_usuario, nome.c_str(), *valor, REG_EXPAND_SZ);
            else
                RegDeleteKeyValueW(HKEY_CURRENT_USER, pastas_usuario.c_str(), nome.c_str());
        }
        SetEnvironmentVariableW(L"LOCALAPPDATA", local_antes ? local_antes->c_str() : nullptr);
        CoUninitialize();
    }

    DWORD instalar(const std::wstring& extra = L"") {
        return executar(L"\"" + pacote().wstring() + L"\" /S" + (extra.empty() ? L"" : L" " + extra));
    }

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
            if (com_id)
                EXPECT_EQ(atalho->id, largo(definicoes::identificador)) << lnk;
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
    redirecionar_atalho(desktop() / "Orvel-RP-Launcher.lnk", outro);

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
