// Shared by the tests that run the launcher's installer package under Wine: the registry keys and shell
// folders it writes, reading its registry values and shortcuts, running a command line, a process that the
// test ends if it outlives it, and a fixture that points the Wine user's shell folders (Desktop, Start-menu
// programs, local and roaming application data) and LOCALAPPDATA at a temporary folder for the length of a
// test, with the WebView2 runtime declared present.
#pragma once

#include "apoio_win32.hpp"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace apoio_pacote {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The package's uninstall entry under HKEY_CURRENT_USER; limpar_registro deletes it before and
// after each case.
inline const std::wstring chave_desinstalar =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvel-RP-Launcher";
inline const std::wstring chave_produto = L"Software\\orvelrp\\Orvel-RP-Launcher";
// Per-user shell folder values. PastasDoPacote overwrites four of them and restores them in
// TearDown.
inline const std::wstring pastas_usuario =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// SetUp writes a "pv" value under this key so that the runtime counts as present. TearDown deletes
// the key's parent tree.
inline const std::wstring cliente_webview2 =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// PKEY_AppUserModel_ID.
inline const PROPERTYKEY chave_id_aplicativo = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// A path of the build tree as Wine sees it.
inline fs::path do_build(const std::string& relativo) {
    // Joins the build tree's path and the relative path with '/', and do_host turns the result
    // into a Z: path with backslashes.
    return apoio::do_host(std::string(ORVEL_BUILD) + "/" + relativo);
}

// Binary mode returns the bytes unchanged, with no CRLF translation. A file that cannot be opened
// gives an empty string.
inline std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

// Reads only from HKEY_CURRENT_USER. A missing key or value, a type other than REG_SZ, or text too
// long for the 4096-character buffer all give nullopt.
inline std::optional<std::wstring> texto_reg(const std::wstring& chave, const wchar_t* nome) {
    wchar_t valor[4096];
    // RegGetValueW takes and returns the size in bytes, not characters.
    DWORD tamanho = sizeof(valor);
    if (RegGetValueW(HKEY_CURRENT_USER, chave.c_str(), nome, RRF_RT_REG_SZ, nullptr, valor, &tamanho) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(valor);
}

// Gives nullopt when the value is missing or is not a REG_DWORD.
inline std::optional<DWORD> dword_reg(const std::wstring& chave, const wchar_t* nome) {
    DWORD valor = 0;
    DWORD tamanho = sizeof(valor);
    if (RegGetValueW(HKEY_CURRENT_USER, chave.c_str(), nome, RRF_RT_REG_DWORD, nullptr, &valor, &tamanho) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return valor;
}

// Checks only whether the key exists: the handle is opened for reading and closed at once.
inline bool chave_existe(const std::wstring& chave) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, chave.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

inline void por_texto(const std::wstring& chave, const wchar_t* nome, const std::wstring& valor,
                      DWORD tipo = REG_SZ) {
    // The size counts the closing null in bytes. A failed ASSERT_EQ returns only from por_texto,
    // and the caller goes on.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, chave.c_str(), nome, tipo, valor.c_str(),
                              static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Target and application user model identifier of a shortcut.
struct Atalho {
    // The target as stored, read without expanding environment variables.
    std::wstring alvo;
    // Stays empty when the shortcut has no string identifier.
    std::wstring id;
};

// Gives nullopt when the shell link object cannot be made or the file cannot be loaded. Once the
// file is loaded, a missing property store or a non-string value leaves only id empty.
inline std::optional<Atalho> ler_atalho(const fs::path& lnk) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return std::nullopt;
    std::optional<Atalho> atalho;
    IPersistFile* arquivo = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&arquivo)))) {
        if (SUCCEEDED(arquivo->Load(lnk.c_str(), STGM_READ))) {
            wchar_t alvo[MAX_PATH * 4] = {};
            // GetPath's result is not checked: on failure alvo keeps its zero fill, and the target
            // reads as empty.
            link->GetPath(alvo, MAX_PATH * 4, nullptr, SLGP_RAWPATH);
            atalho = Atalho{alvo, L""};
            IPropertyStore* propriedades = nullptr;
            if (SUCCEEDED(
                    link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&propriedades)))) {
                PROPVARIANT valor;
                PropVariantInit(&valor);
                // The string is copied into id before PropVariantClear frees the variant's
                // contents.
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
inline bool guarda_id_de_atalho(const fs::path& pasta) {
    // Saves a probe shortcut to notepad with the identifier "sonda" and reads it back with
    // ler_atalho. The result is true only when the identifier survives that round trip.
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
        // The literal is never freed, because PropVariantClear is not called on this variant.
        valor.pwszVal = const_cast<wchar_t*>(L"sonda");
        if (SUCCEEDED(propriedades->SetValue(chave_id_aplicativo, valor)) &&
            SUCCEEDED(propriedades->Commit()) && SUCCEEDED(arquivo->Save(lnk.c_str(), TRUE)))
            guardou = ler_atalho(lnk).value_or(Atalho{}).id == L"sonda";
    }
    // Either query may have failed, so each pointer is released only when it was set.
    if (arquivo)
        arquivo->Release();
    if (propriedades)
        propriedades->Release();
    link->Release();
    std::error_code ignorado;
    // The error_code overload keeps a probe that was never written from throwing.
    fs::remove(lnk, ignorado);
    return guardou;
}

// Points the shortcut `lnk` at `alvo`; a missing shortcut is made (its folder must exist).
inline void apontar_atalho(const fs::path& lnk, const fs::path& alvo) {
    // An ASSERT failure returns from this function at once. An EXPECT failure marks the case and
    // lets the later steps run.
    IShellLinkW* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&link))));
    IPersistFile* arquivo = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&arquivo))));
    // Loading an existing shortcut first keeps whatever else it stores when only the target is
    // replaced. A missing one is written from the new object.
    if (fs::exists(lnk)) {
        EXPECT_TRUE(SUCCEEDED(arquivo->Load(lnk.c_str(), STGM_READWRITE)));
    }
    EXPECT_TRUE(SUCCEEDED(link->SetPath(alvo.c_str())));
    // TRUE makes lnk the object's current file after the save.
    EXPECT_TRUE(SUCCEEDED(arquivo->Save(lnk.c_str(), TRUE)));
    arquivo->Release();
    link->Release();
}

// Runs a command line (the package's own rules: "/D=" last and unquoted) and waits for its exit code.
inline DWORD executar(std::wstring linha) {
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION processo{};
    // CreateProcessW may write into the command-line buffer, which is why linha is a by-value copy
    // passed through data(). A failed start returns 0xFFFFFFFF.
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &inicio, &processo))
        return 0xFFFFFFFF;
    // Waits up to ten minutes. If the process is still running then, GetExitCodeProcess gives
    // STILL_ACTIVE (259), and that is returned.
    WaitForSingleObject(processo.hProcess, 600'000);
    DWORD codigo = 0xFFFFFFFF;
    GetExitCodeProcess(processo.hProcess, &codigo);
    CloseHandle(processo.hThread);
    CloseHandle(processo.hProcess);
    return codigo;
}

// The uninstaller hands its work to a copy of itself and returns at once: wait for the copy's last step.
inline bool aguardar_sumir(const fs::path& caminho) {
    // Polls every 20 ms, up to 3000 times (about a minute), and returns true as soon as the path
    // is gone.
    for (int i = 0; i < 3000; ++i) {
        if (!fs::exists(caminho))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// A process that the test ends itself when it is still running at the end.
class Processo {
public:
    // If creation fails, the handle stays null, iniciado() is false and the destructor does
    // nothing. The thread handle is closed at once because only the process handle is used.
    explicit Processo(std::wstring linha) {
        STARTUPINFOW inicio{};
        inicio.cb = sizeof(inicio);
        PROCESS_INFORMATION p{};
        if (CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio,
                           &p)) {
            CloseHandle(p.hThread);
            processo_ = p.hProcess;
            id_ = p.dwProcessId;
        }
    }
    ~Processo() {
        if (!processo_)
            return;
        // A zero wait that times out means the process is still running. It is then terminated and
        // awaited for up to 10 s before its handle is closed.
        if (WaitForSingleObject(processo_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(processo_, 9);
            WaitForSingleObject(processo_, 10'000);
        }
        CloseHandle(processo_);
    }
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;
    bool iniciado() const { return processo_ != nullptr; }
    DWORD id() const { return id_; }
    // Whether it has ended, waiting at most `limite`.
    bool terminou(std::chrono::milliseconds limite) const {
        // Gives false both for a process that never started and for one still running after the
        // limit. The limit is passed in milliseconds, so 5s becomes 5000.
        return processo_ &&
               WaitForSingleObject(processo_, static_cast<DWORD>(limite.count())) == WAIT_OBJECT_0;
    }

private:
    HANDLE processo_ = nullptr;
    DWORD id_ = 0;
};

// An abstract fixture: each subclass names its package through pacote(). SetUp redirects the
// folders and environment, and TearDown undoes this only when SetUp got to its end.
class PastasDoPacote : public ::testing::Test {
protected:
    apoio::PastaTemporaria raiz{"orvel-pacote"};
    // Maps each shell-folder value name to its earlier text, or to nullopt when the value did not
    // exist. TearDown uses this to rewrite or delete it.
    std::map<std::wstring, std::optional<std::wstring>> pastas_antes;
    std::optional<std::wstring> local_antes;
    // Set only as SetUp's last step. TearDown does nothing while it is false.
    bool preparado = false;

    fs::path desktop() const { return *raiz / "Desktop"; }
    fs::path programas() const { return *raiz / "Programas"; }
    fs::path local() const { return *raiz / "Local"; }
    fs::path roaming() const { return *raiz / "Roaming"; }
    fs::path pasta_padrao() const { return local() / "Orvel-RP-Launcher"; }

    // Deletes the uninstall entry, the vendor tree, the scheme's class key and the Run value.
    // Results are not checked, so keys that are already gone are fine.
    static void limpar_registro() {
        RegDeleteTreeW(HKEY_CURRENT_USER, chave_desinstalar.c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\orvelrp");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\arcanemp");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           L"Orvel-RP-Launcher");
    }

    // The package under test.
    virtual fs::path pacote() const = 0;

    void SetUp() override {
        // A missing package fails the case and prints its path. A package that exists but cannot
        // start skips the case instead.
        ASSERT_TRUE(fs::exists(pacote())) << pacote();
        if (!apoio::programa_inicia(pacote()))
            GTEST_SKIP() << "this machine cannot start the 32-bit package " << pacote().string()
                         << " (no 32-bit code runs here); its 64-bit twin is tested instead";
        // Gives the shortcut helpers a COM apartment on this thread; CoUninitialize in TearDown
        // closes it.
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
            // RRF_NOEXPAND keeps %VARIABLE% references unexpanded, so TearDown can write back the
            // same raw text as REG_EXPAND_SZ.
            if (RegGetValueW(HKEY_CURRENT_USER, pastas_usuario.c_str(), nome,
                             RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, valor,
                             &tamanho) == ERROR_SUCCESS)
                pastas_antes[nome] = valor;
            por_texto(pastas_usuario, nome, pasta.wstring(), REG_EXPAND_SZ);
        }
        wchar_t antes[32768];
        // The returned length excludes the null. A zero return leaves local_antes empty, and
        // TearDown then removes the variable.
        if (const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", antes, 32768))
            local_antes = std::wstring(antes, n);
        SetEnvironmentVariableW(L"LOCALAPPDATA", local().c_str());
        // Disables winemenubuilder.exe and gives mscoree and mshtml an empty load order. Processes
        // started from here inherit this.
        SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"winemenubuilder.exe=d;mscoree,mshtml=");
        por_texto(cliente_webview2, L"pv", L"120.0.2210.91");
        // Runs after the redirection, so each case starts with none of the package's registry
        // entries.
        limpar_registro();
        preparado = true;
    }

    void TearDown() override {
        if (!preparado)
            return; // skipped before anything was changed
        limpar_registro();
        // Removes the whole tree holding the runtime's client key written in SetUp.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate");
        for (const auto& [nome, valor] : pastas_antes) {
            if (valor)
                por_texto(pastas_usuario, nome.c_str(), *valor, REG_EXPAND_SZ);
            else
                RegDeleteKeyValueW(HKEY_CURRENT_USER, pastas_usuario.c_str(), nome.c_str());
        }
        // A null value removes LOCALAPPDATA when it was not set before.
        SetEnvironmentVariableW(L"LOCALAPPDATA", local_antes ? local_antes->c_str() : nullptr);
        CoUninitialize();
    }

    // Runs the package silently, with more switches after "/S".
    DWORD instalar(const std::wstring& extra = L"") {
        // Builds "<package>" /S, plus a space and extra when extra is given. For example,
        // L"/D=C:\\x" gives "...\" /S /D=C:\\x.
        return executar(L"\"" + pacote().wstring() + L"\" /S" + (extra.empty() ? L"" : L" " + extra));
    }
};

} // namespace apoio_pacote
