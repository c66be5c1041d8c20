#include "sistema/windows/shell_windows.hpp"

// shellapi.h after windows.h, whose types it uses.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

namespace sistema::windows {

namespace {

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

} // namespace

std::intptr_t executar_pelo_shell(const wchar_t* verbo, const wchar_t* arquivo, const wchar_t* parametros,
                                  int mostrar) {
    ApartamentoCom com;
    const HINSTANCE r = ShellExecuteW(nullptr, verbo, arquivo, parametros, nullptr, mostrar);
    return reinterpret_cast<INT_PTR>(r);
}

} // namespace sistema::windows
