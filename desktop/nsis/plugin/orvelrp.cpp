// The installer package's own plug-in (orvelrp.dll, 32-bit Unicode), for what NSIS's standard plug-ins do
// not offer: text replacement and semantic-version comparison, starting a program as the desktop user, an
// https-only download, running a downloaded program only when its Authenticode signature verifies, the
// Restart Manager check for a running launcher, shortcut targets and properties, Start-menu unpinning,
// jump-list removal and a red line on the parent's console. Each function takes its arguments from the
// NSIS stack (first argument on top) and pushes its answer.
// clang-format off
#include <initguid.h> // the headers below define their GUIDs in this file
#include <windows.h>
#include <exdisp.h>
#include <propkey.h>
#include <restartmanager.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <softpub.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <wintrust.h>
#include <nsis/pluginapi.h>
// clang-format on

#include "alca.hpp"
#include "operacoes.hpp"

#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------
// Small owners of Windows resources.

// A WinHTTP session, connection or request handle.
using AlcaHttp = orvel::Alca<orvel::TracosNulo<HINTERNET, WinHttpCloseHandle>>;

template <class T> class Com {
public:
    Com() = default;
    ~Com() {
        if (p_)
            p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** operator&() { return &p_; }
    void** vazio() { return reinterpret_cast<void**>(&p_); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// COM on this thread for the length of one call (NSIS may have it started already).
class ApartamentoCom {
public:
    ApartamentoCom() : iniciado_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ApartamentoCom() {
        if (iniciado_)
            CoUninitialize();
    }

private:
    bool iniciado_;
};

class Bstr {
public:
    explicit Bstr(const std::wstring& texto) : b_(SysAllocString(texto.c_str())) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }

private:
    BSTR b_;
};

// ---------------------------------------------------------------------------------------------------
// The NSIS stack.

std::wstring tirar() {
    std::vector<wchar_t> buffer(g_stringsize + 1, L'\0');
    if (popstring(buffer.data()) != 0)
        return {};
    return buffer.data();
}

void por(const std::wstring& texto) {
    pushstring(texto.c_str());
}

std::wstring numero(long long n) {
    return std::to_wstring(n);
}

std::wstring erro_windows(const wchar_t* onde, DWORD codigo = GetLastError()) {
    return std::wstring(onde) + L" (erro " + numero(codigo) + L")";
}

#define FUNCAO_NSIS(nome)                                                                                    \
    extern "C" __declspec(dllexport) void __cdecl nome(HWND, int string_size, LPTSTR variables,              \
                                                       stack_t** stacktop, extra_parameters*)

// ---------------------------------------------------------------------------------------------------
// Starting a program as the desktop user: through the desktop's own shell window, so that the program runs
// with the shell's rights and not with the installer's; the plain shell start when the desktop is not there.

HRESULT iniciar_pela_area_de_trabalho(const std::wstring& programa, const std::wstring& argumentos) {
    Com<IShellWindows> janelas;
    HRESULT r = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                 janelas.vazio());
    if (FAILED(r))
        return r;
    VARIANT vazio;
    VariantInit(&vazio);
    long hwnd = 0;
    Com<IDispatch> despacho;
    r = janelas->FindWindowSW(&vazio, &vazio, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &despacho);
    if (r != S_OK || !despacho)
        return FAILED(r) ? r : E_FAIL;
    Com<IServiceProvider> servicos;
    if (FAILED(r = despacho->QueryInterface(IID_IServiceProvider, servicos.vazio())))
        return r;
    Com<IShellBrowser> navegador;
    if (FAILED(r = servicos->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, navegador.vazio())))
        return r;
    Com<IShellView> vista;
    if (FAILED(r = navegador->QueryActiveShellView(&vista)))
        return r;
    Com<IDispatch> fundo;
    if (FAILED(r = vista->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, fundo.vazio())))
        return r;
    Com<IShellFolderViewDual> pasta;
    if (FAILED(r = fundo->QueryInterface(IID_IShellFolderViewDual, pasta.vazio())))
        return r;
    Com<IDispatch> aplicacao;
    if (FAILED(r = pasta->get_Application(&aplicacao)))
        return r;
    Com<IShellDispatch2> shell;
    if (FAILED(r = aplicacao->QueryInterface(IID_IShellDispatch2, shell.vazio())))
        return r;
    Bstr arquivo(programa);
    Bstr texto_args(argumentos);
    VARIANT args, pasta_trabalho, operacao, mostrar;
    VariantInit(&args);
    VariantInit(&pasta_trabalho);
    VariantInit(&operacao);
    VariantInit(&mostrar);
    args.vt = VT_BSTR;
    args.bstrVal = texto_args.get();
    mostrar.vt = VT_I4;
    mostrar.lVal = SW_SHOWNORMAL;
    return shell->ShellExecute(arquivo.get(), args, pasta_trabalho, operacao, mostrar);
}

// ---------------------------------------------------------------------------------------------------
// Shortcuts.

HRESULT abrir_atalho(const std::wstring& lnk, DWORD modo, Com<IShellLinkW>& link,
                     Com<IPersistFile>& arquivo) {
    HRESULT r =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.vazio());
    if (FAILED(r))
        return r;
    if (FAILED(r = link->QueryInterface(IID_IPersistFile, arquivo.vazio())))
        return r;
    return arquivo->Load(lnk.c_str(), modo);
}

// ---------------------------------------------------------------------------------------------------
// Restart Manager.

class SessaoRm {
public:
    SessaoRm() {
        wchar_t chave[CCH_RM_SESSION_KEY + 1] = {};
        ok_ = RmStartSession(&sessao_, 0, chave) == ERROR_SUCCESS;
    }
    ~SessaoRm() {
        if (ok_)
            RmEndSession(sessao_);
    }
    bool registrar(const std::wstring& arquivo) {
        LPCWSTR arquivos[] = {arquivo.c_str()};
        return ok_ && RmRegisterResources(sessao_, 1, arquivos, 0, nullptr, 0, nullptr) == ERROR_SUCCESS;
    }
    DWORD get() const { return sessao_; }

private:
    DWORD sessao_ = 0;
    bool ok_ = false;
};

} // namespace

// substituir texto de para -> texto with every `de` replaced by `para`
FUNCAO_NSIS(substituir) {
    EXDLL_INIT();
    const auto texto = tirar();
    const auto de = tirar();
    const auto para = tirar();
    por(orvelrp::substituir<wchar_t>(texto, de, para));
}

// comparar_versoes a b -> "-1", "0" or "1"
FUNCAO_NSIS(comparar_versoes) {
    EXDLL_INIT();
    const auto a = tirar();
    const auto b = tirar();
    por(numero(orvelrp::comparar_versoes<wchar_t>(a, b)));
}

// iniciar_como_usuario programa argumentos -> "ok" or an error text; does not wait
FUNCAO_NSIS(iniciar_como_usuario) {
    EXDLL_INIT();
    const auto programa = tirar();
    const auto argumentos = tirar();
    ApartamentoCom com;
    if (SUCCEEDED(iniciar_pela_area_de_trabalho(programa, argumentos))) {
        por(L"ok");
        return;
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = programa.c_str();
    info.lpParameters = argumentos.empty() ? nullptr : argumentos.c_str();
    info.nShow = SW_SHOWNORMAL;
    por(ShellExecuteExW(&info) ? L"ok" : erro_windows(L"ShellExecuteExW"));
}

// baixar url destino -> "OK" or the error text. Only https addresses; a redirect to plain http is refused.
FUNCAO_NSIS(baixar) {
    EXDLL_INIT();
    const auto url = tirar();
    const auto destino = tirar();

    URL_COMPONENTSW partes{};
    partes.dwStructSize = sizeof(partes);
    wchar_t host[256] = {};
    std::vector<wchar_t> caminho(url.size() + 1);
    partes.lpszHostName = host;
    partes.dwHostNameLength = 255;
    partes.lpszUrlPath = caminho.data();
    partes.dwUrlPathLength = static_cast<DWORD>(caminho.size());
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &partes)) {
        por(L"endereço inválido");
        return;
    }
    if (partes.nScheme != INTERNET_SCHEME_HTTPS) {
        por(L"o endereço não é https");
        return;
    }
    // The path component includes the query string when no separate buffer for it is given.
    AlcaHttp sessao(WinHttpOpen(L"Orvel-RP-Launcher-setup", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!sessao) {
        por(erro_windows(L"WinHttpOpen"));
        return;
    }
    WinHttpSetTimeouts(sessao.get(), 30000, 30000, 30000, 60000);
    DWORD politica = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(sessao.get(), WINHTTP_OPTION_REDIRECT_POLICY, &politica, sizeof(politica));
    AlcaHttp conexao(WinHttpConnect(sessao.get(), host, partes.nPort, 0));
    if (!conexao) {
        por(erro_windows(L"WinHttpConnect"));
        return;
    }
    AlcaHttp pedido(WinHttpOpenRequest(conexao.get(), L"GET", caminho.data(), nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!pedido) {
        por(erro_windows(L"WinHttpOpenRequest"));
        return;
    }
    if (!WinHttpSendRequest(pedido.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
        !WinHttpReceiveResponse(pedido.get(), nullptr)) {
        por(erro_windows(L"sem resposta"));
        return;
    }
    DWORD status = 0;
    DWORD tamanho = sizeof(status);
    if (!WinHttpQueryHeaders(pedido.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &tamanho, WINHTTP_NO_HEADER_INDEX) ||
        status != 200) {
        por(L"resposta HTTP " + numero(status));
        return;
    }
    orvel::AlcaHandle arquivo(CreateFileW(destino.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo.valido()) {
        por(erro_windows(L"não foi possível criar o arquivo"));
        return;
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD lido = 0;
        if (!WinHttpReadData(pedido.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &lido)) {
            por(erro_windows(L"conexão interrompida"));
            return;
        }
        if (lido == 0)
            break;
        DWORD escrito = 0;
        if (!WriteFile(arquivo.get(), buffer.data(), lido, &escrito, nullptr) || escrito != lido) {
            por(erro_windows(L"falha ao gravar"));
            return;
        }
    }
    por(L"OK");
}

// executar_assinado arquivo parametros editor -> pushes the exit code, then "ok"; or only an error text.
// The file stays open without write or delete sharing from the signature check to the end of the run, so
// what runs is what was checked; it runs only when WinVerifyTrust accepts its Authenticode signature and
// the signer's name is `editor`.
FUNCAO_NSIS(executar_assinado) {
    EXDLL_INIT();
    const auto arquivo = tirar();
    const auto parametros = tirar();
    const auto editor = tirar();

    orvel::AlcaHandle trava(CreateFileW(arquivo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!trava.valido()) {
        por(erro_windows(L"não foi possível abrir o arquivo"));
        return;
    }
    WINTRUST_FILE_INFO info_arquivo{};
    info_arquivo.cbStruct = sizeof(info_arquivo);
    info_arquivo.pcwszFilePath = arquivo.c_str();
    info_arquivo.hFile = trava.get();
    WINTRUST_DATA dados{};
    dados.cbStruct = sizeof(dados);
    dados.dwUIChoice = WTD_UI_NONE;
    dados.fdwRevocationChecks = WTD_REVOKE_NONE;
    dados.dwUnionChoice = WTD_CHOICE_FILE;
    dados.pFile = &info_arquivo;
    dados.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID acao = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verificacao = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &acao, &dados);
    std::wstring assinante;
    if (verificacao == ERROR_SUCCESS) {
        if (auto* provedor = WTHelperProvDataFromStateData(dados.hWVTStateData))
            if (auto* signatario = WTHelperGetProvSignerFromChain(provedor, 0, FALSE, 0))
                if (auto* certificado = WTHelperGetProvCertFromChain(signatario, 0)) {
                    wchar_t nome[256] = {};
                    CertGetNameStringW(certificado->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nome,
                                       256);
                    assinante = nome;
                }
    }
    dados.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &acao, &dados);
    if (verificacao != ERROR_SUCCESS) {
        por(L"assinatura inválida (" + numero(static_cast<unsigned long>(verificacao)) + L")");
        return;
    }
    if (assinante != editor) {
        por(L"assinado por outro editor: " + assinante);
        return;
    }

    std::wstring linha = L"\"" + arquivo + L"\"";
    if (!parametros.empty())
        linha += L" " + parametros;
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION processo{};
    if (!CreateProcessW(arquivo.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio,
                        &processo)) {
        por(erro_windows(L"CreateProcessW"));
        return;
    }
    orvel::AlcaHandle fio(processo.hThread);
    orvel::AlcaHandle alca_processo(processo.hProcess);
    WaitForSingleObject(processo.hProcess, INFINITE);
    DWORD codigo = 1;
    GetExitCodeProcess(processo.hProcess, &codigo);
    por(numero(codigo));
    por(L"ok");
}

// launcher_em_uso arquivo -> "livre", "em_uso" or "sem_direitos". A Restart Manager that cannot be used
// counts as "livre".
FUNCAO_NSIS(launcher_em_uso) {
    EXDLL_INIT();
    const auto arquivo = tirar();
    SessaoRm sessao;
    if (!sessao.registrar(arquivo)) {
        por(L"livre");
        return;
    }
    UINT necessarios = 0;
    UINT quantos = 0;
    DWORD motivos = 0;
    std::vector<RM_PROCESS_INFO> processos;
    DWORD r = RmGetList(sessao.get(), &necessarios, &quantos, nullptr, &motivos);
    for (int tentativa = 0; r == ERROR_MORE_DATA && tentativa < 4; ++tentativa) {
        processos.resize(necessarios);
        quantos = necessarios;
        r = RmGetList(sessao.get(), &necessarios, &quantos, processos.data(), &motivos);
    }
    if (r != ERROR_SUCCESS || (necessarios == 0 && quantos == 0)) {
        por(L"livre");
        return;
    }
    por((motivos & RmRebootReasonPermissionDenied) ? L"sem_direitos" : L"em_uso");
}

// fechar_launcher arquivo -> "ok" or "falha": ends the processes that use the file at once.
FUNCAO_NSIS(fechar_launcher) {
    EXDLL_INIT();
    const auto arquivo = tirar();
    SessaoRm sessao;
    if (!sessao.registrar(arquivo)) {
        por(L"falha");
        return;
    }
    por(RmShutdown(sessao.get(), RmForceShutdown, nullptr) == ERROR_SUCCESS ? L"ok" : L"falha");
}

// alvo_do_atalho lnk -> the shortcut's target path, or "" when it cannot be read
FUNCAO_NSIS(alvo_do_atalho) {
    EXDLL_INIT();
    const auto lnk = tirar();
    ApartamentoCom com;
    Com<IShellLinkW> link;
    Com<IPersistFile> arquivo;
    wchar_t alvo[MAX_PATH * 4] = {};
    if (FAILED(abrir_atalho(lnk, STGM_READ, link, arquivo)) ||
        FAILED(link->GetPath(alvo, MAX_PATH * 4, nullptr, SLGP_RAWPATH))) {
        por(L"");
        return;
    }
    por(alvo);
}

// redirecionar_atalho lnk alvo -> "ok" or "falha": points the shortcut at another program
FUNCAO_NSIS(redirecionar_atalho) {
    EXDLL_INIT();
    const auto lnk = tirar();
    const auto alvo = tirar();
    ApartamentoCom com;
    Com<IShellLinkW> link;
    Com<IPersistFile> arquivo;
    const bool ok = SUCCEEDED(abrir_atalho(lnk, STGM_READWRITE, link, arquivo)) &&
                    SUCCEEDED(link->SetPath(alvo.c_str())) && SUCCEEDED(arquivo->Save(nullptr, TRUE));
    por(ok ? L"ok" : L"falha");
}

// definir_id_aplicativo lnk id -> "ok" or "falha": the shortcut's application user model identifier
FUNCAO_NSIS(definir_id_aplicativo) {
    EXDLL_INIT();
    const auto lnk = tirar();
    const auto id = tirar();
    ApartamentoCom com;
    Com<IShellLinkW> link;
    Com<IPersistFile> arquivo;
    Com<IPropertyStore> propriedades;
    bool ok = SUCCEEDED(abrir_atalho(lnk, STGM_READWRITE, link, arquivo)) &&
              SUCCEEDED(link->QueryInterface(IID_IPropertyStore, propriedades.vazio()));
    if (ok) {
        PROPVARIANT valor;
        PropVariantInit(&valor);
        const auto bytes = (id.size() + 1) * sizeof(wchar_t);
        valor.vt = VT_LPWSTR;
        valor.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        ok = valor.pwszVal != nullptr;
        if (ok) {
            CopyMemory(valor.pwszVal, id.c_str(), bytes);
            ok = SUCCEEDED(propriedades->SetValue(PKEY_AppUserModel_ID, valor)) &&
                 SUCCEEDED(propriedades->Commit()) && SUCCEEDED(arquivo->Save(nullptr, TRUE));
        }
        PropVariantClear(&valor);
    }
    por(ok ? L"ok" : L"falha");
}

// desafixar lnk -> "ok" or "falha": removes the shortcut from the Start menu's pinned list
FUNCAO_NSIS(desafixar) {
    EXDLL_INIT();
    const auto lnk = tirar();
    ApartamentoCom com;
    Com<IStartMenuPinnedList> fixados;
    Com<IShellItem> item;
    const bool ok =
        SUCCEEDED(CoCreateInstance(CLSID_StartMenuPin, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IStartMenuPinnedList, fixados.vazio())) &&
        SUCCEEDED(SHCreateItemFromParsingName(lnk.c_str(), nullptr, IID_IShellItem, item.vazio())) &&
        SUCCEEDED(fixados->RemoveFromList(item.get()));
    por(ok ? L"ok" : L"falha");
}

// limpar_lista_de_atalhos id -> "ok" or "falha": removes the jump-list entries of an application identifier
FUNCAO_NSIS(limpar_lista_de_atalhos) {
    EXDLL_INIT();
    const auto id = tirar();
    ApartamentoCom com;
    bool ok = false;
    Com<IApplicationDestinations> destinos;
    if (SUCCEEDED(CoCreateInstance(CLSID_ApplicationDestinations, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IApplicationDestinations, destinos.vazio())) &&
        SUCCEEDED(destinos->SetAppID(id.c_str())))
        ok = SUCCEEDED(destinos->RemoveAllDestinations());
    Com<ICustomDestinationList> lista;
    if (SUCCEEDED(CoCreateInstance(CLSID_DestinationList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICustomDestinationList, lista.vazio())))
        ok = SUCCEEDED(lista->DeleteList(id.c_str())) && ok;
    por(ok ? L"ok" : L"falha");
}

// escrever_console texto: on the parent's console, when there is one, in red, followed by a line feed
FUNCAO_NSIS(escrever_console) {
    EXDLL_INIT();
    const auto texto = tirar() + L"\n";
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    orvel::AlcaHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                          nullptr));
    if (console.valido()) {
        CONSOLE_SCREEN_BUFFER_INFO antes{};
        const bool cores = GetConsoleScreenBufferInfo(console.get(), &antes);
        if (cores)
            SetConsoleTextAttribute(console.get(), FOREGROUND_RED | FOREGROUND_INTENSITY);
        DWORD escrito = 0;
        WriteConsoleW(console.get(), texto.c_str(), static_cast<DWORD>(texto.size()), &escrito, nullptr);
        if (cores)
            SetConsoleTextAttribute(console.get(), antes.wAttributes);
    }
    FreeConsole();
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
