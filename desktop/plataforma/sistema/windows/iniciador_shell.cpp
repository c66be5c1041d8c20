#include "sistema/iniciador_shell.hpp"

// shellapi.h after windows.h, whose types it uses.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "sistema/windows/texto_windows.hpp"

#include <memory>
#include <objbase.h>

namespace sistema {

namespace {

// The shell may hand the request to COM objects: the calling thread joins a single-threaded apartment for
// the call unless it already belongs to one.
class ApartamentoCom {
public:
    ApartamentoCom()
        : iniciado_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ApartamentoCom() {
        if (iniciado_)
            CoUninitialize();
    }
    ApartamentoCom(const ApartamentoCom&) = delete;
    ApartamentoCom& operator=(const ApartamentoCom&) = delete;

private:
    bool iniciado_;
};

class IniciadorWindows final : public IniciadorShell {
public:
    orvel::Vazio abrir(const std::filesystem::path& programa, std::string_view parametros) const override {
        const auto largos = windows::nome_largo(parametros);
        const std::wstring& caminho = programa.native();
        if (!largos || caminho.empty() || caminho.find(L'\0') != std::wstring::npos)
            return orvel::erro(std::string("the program or its parameters cannot be passed to the shell"));
        ApartamentoCom com;
        const HINSTANCE r =
            ShellExecuteW(nullptr, L"open", caminho.c_str(), largos->c_str(), nullptr, SW_SHOW);
        const auto codigo = reinterpret_cast<INT_PTR>(r);
        if (codigo <= 32)
            return orvel::erro("the shell refused to start the program (" + std::to_string(codigo) + ")");
        return {};
    }
};

// Memory that LocalFree releases.
struct LiberarLocal {
    void operator()(LPWSTR* p) const { LocalFree(p); }
};

} // namespace

const IniciadorShell& iniciador_shell_do_sistema() {
    static const IniciadorWindows iniciador;
    return iniciador;
}

std::vector<std::string> argumentos_do_processo() {
    int quantos = 0;
    std::unique_ptr<LPWSTR, LiberarLocal> lista(CommandLineToArgvW(GetCommandLineW(), &quantos));
    std::vector<std::string> argumentos;
    if (!lista)
        return argumentos;
    for (int i = 1; i < quantos; ++i)
        argumentos.push_back(utf16_para_utf8_substituindo(windows::como_u16(lista.get()[i])));
    return argumentos;
}

} // namespace sistema
