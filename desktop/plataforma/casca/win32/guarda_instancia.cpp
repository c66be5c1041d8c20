// The single-instance guard on Windows: a named mutex held by the running instance and a hidden tool window
// that receives the hand-over as WM_COPYDATA.
#include "casca/guarda_instancia.hpp"

#include "sistema/windows/texto_windows.hpp"

#include <cstdio>
#include <cstdlib>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

namespace casca {

namespace {

// Converts exactly tamanho characters, so the text does not need a terminating null.
std::string utf8(const wchar_t* texto, std::size_t tamanho) {
    return sistema::windows::estreito_substituindo(std::wstring_view(texto, tamanho));
}

std::vector<std::string> argumentos_do_processo() {
    std::vector<std::string> argumentos;
    int total = 0;
    // Splits the command line by the system's own rules, with the program path as the first entry.
    // If the split fails, the list is empty.
    if (LPWSTR* lista = CommandLineToArgvW(GetCommandLineW(), &total)) {
        for (int i = 0; i < total; ++i)
            argumentos.push_back(utf8(lista[i], wcslen(lista[i])));
        LocalFree(lista);
    }
    return argumentos;
}

std::string diretorio_atual() {
    // The first call returns the size including the terminating null. On success the second call
    // returns fewer characters than that. A result of zero or of at least n means failure, or a
    // directory that grew in between, and either gives "".
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        return "";
    std::wstring area(n, L'\0');
    const DWORD escritos = GetCurrentDirectoryW(n, area.data());
    if (escritos == 0 || escritos >= n)
        return "";
    return utf8(area.data(), escritos);
}

std::string erro_do_sistema(const std::string& o_que) {
    // GetLastError has to be read right after the failing call; for example, "cannot create the
    // instance mutex (os error 5)".
    return o_que + " (os error " + std::to_string(GetLastError()) + ")";
}

// A second start: looks for the running instance's window (40 lookups, 25 ms apart), hands the payload
// over and waits up to 10 s for it to be taken. Ends the process with code 0 whatever happens.
[[noreturn]] void entregar_e_sair(const std::wstring& classe, const std::wstring& titulo) {
    HWND destino = nullptr;
    for (int busca = 0; busca < buscas_da_guarda && !destino; ++busca) {
        destino = FindWindowW(classe.c_str(), titulo.c_str());
        if (!destino)
            Sleep(intervalo_busca_ms);
    }
    if (destino) {
        DWORD processo = 0;
        GetWindowThreadProcessId(destino, &processo);
        // Lets the running instance bring itself to the foreground when it receives the hand-over.
        AllowSetForegroundWindow(processo);
        const std::string dados = montar_entrega({diretorio_atual(), argumentos_do_processo()});
        COPYDATASTRUCT copia{};
        copia.dwData = identificador_entrega;
        copia.cbData = static_cast<DWORD>(dados.size());
        copia.lpData = const_cast<char*>(dados.data());
        DWORD_PTR resultado = 0;
        // The send blocks until the receiver's window procedure returns or the wait runs out. The
        // payload only has to stay valid during this call, and the result is not checked.
        SendMessageTimeoutW(destino, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copia), SMTO_NORMAL,
                            espera_entrega_ms, &resultado);
    }
    // ExitProcess does not unwind the stack, so buffered C stream output is flushed here first.
    std::fflush(nullptr);
    ExitProcess(0);
}

class GuardaWin32 final : public Componente {
public:
    explicit GuardaWin32(AoSegundoInicio retorno) : retorno_(std::move(retorno)) {}

    // The window is destroyed before its class is unregistered, because a class cannot be
    // unregistered while windows of it exist.
    ~GuardaWin32() override {
        if (janela_)
            DestroyWindow(janela_);
        if (classe_registrada_)
            UnregisterClassW(classe_.c_str(), GetModuleHandleW(nullptr));
        if (mutex_)
            CloseHandle(mutex_);
    }

    std::string_view nome() const override { return "single-instance"; }

    orvel::Vazio iniciar(Aplicacao& aplicacao) override {
        aplicacao_ = &aplicacao;
        const std::wstring id = sistema::windows::largo_substituindo(aplicacao.contexto().identificador);
        classe_ = id + L"-sic";
        const std::wstring titulo = id + L"-siw";

        // The mutex, class and title all come from the identifier, so a second start with the same
        // identifier finds them. When the mutex already exists, the call opens it without taking
        // ownership and reports ERROR_ALREADY_EXISTS, which is why GetLastError is read at once.
        mutex_ = CreateMutexW(nullptr, TRUE, (id + L"-sim").c_str());
        const DWORD erro = GetLastError();
        if (!mutex_)
            return orvel::erro(erro_do_sistema("cannot create the instance mutex"));
        // A second start never returns from here.
        if (erro == ERROR_ALREADY_EXISTS)
            entregar_e_sair(classe_, titulo);

        WNDCLASSEXW classe{};
        classe.cbSize = sizeof classe;
        classe.lpfnWndProc = procedimento;
        classe.hInstance = GetModuleHandleW(nullptr);
        classe.lpszClassName = classe_.c_str();
        if (!RegisterClassExW(&classe))
            return orvel::erro(erro_do_sistema("cannot register the instance window class"));
        classe_registrada_ = true;
        // This is a top-level window rather than a message-only one, because FindWindowW does not
        // search message-only windows. WS_EX_TOOLWINDOW keeps it off the taskbar, and it is never
        // shown.
        janela_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW,
                                  classe_.c_str(), titulo.c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!janela_)
            return orvel::erro(erro_do_sistema("cannot create the instance window"));
        // Messages that arrive before this line find a null pointer and go to DefWindowProcW.
        SetWindowLongPtrW(janela_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return {};
    }

private:
    static LRESULT CALLBACK procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
        if (mensagem == WM_COPYDATA) {
            auto* guarda = reinterpret_cast<GuardaWin32*>(GetWindowLongPtrW(janela, GWLP_USERDATA));
            const auto* copia = reinterpret_cast<const COPYDATASTRUCT*>(l);
            // Only hand-overs tagged with identificador_entrega are taken. A null lpData reads as
            // an empty payload, and a payload that ler_entrega rejects is dropped but still
            // answered as handled.
            if (guarda && copia && copia->dwData == identificador_entrega) {
                try {
                    const Entrega entrega = ler_entrega(std::string_view(
                        static_cast<const char*>(copia->lpData), copia->lpData ? copia->cbData : 0));
                    if (guarda->retorno_)
                        guarda->retorno_(*guarda->aplicacao_, entrega.argumentos, entrega.diretorio);
                } catch (...) {
                    // A window procedure is called from Windows: nothing is thrown through it.
                }
                // TRUE tells the sender that the message was handled.
                return TRUE;
            }
        }
        return DefWindowProcW(janela, mensagem, w, l);
    }

    AoSegundoInicio retorno_;
    Aplicacao* aplicacao_ = nullptr;
    std::wstring classe_;
    bool classe_registrada_ = false;
    HANDLE mutex_ = nullptr;
    HWND janela_ = nullptr;
};

} // namespace

// Nothing is created until iniciar runs.
std::unique_ptr<Componente> guarda_instancia(AoSegundoInicio ao_segundo_inicio) {
    return std::make_unique<GuardaWin32>(std::move(ao_segundo_inicio));
}

} // namespace casca
