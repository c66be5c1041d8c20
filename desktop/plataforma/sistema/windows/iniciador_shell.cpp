/*
 * Opens a program through the shell's "open" verb, and splits the process's command line into
 * UTF-8 arguments. A single static launcher instance serves every caller.
 */
#include "sistema/iniciador_shell.hpp"

// shellapi.h after windows.h, whose types it uses.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "sistema/windows/shell_windows.hpp"
#include "sistema/windows/texto_windows.hpp"

#include <memory>

namespace sistema {

namespace {

class IniciadorWindows final : public IniciadorShell {
public:
    orvel::Vazio abrir(const std::filesystem::path& programa, std::string_view parametros) const override {
        const auto largos = windows::nome_largo(parametros);
        const std::wstring& caminho = programa.native();
        // An unconvertible parameter string, an empty path or a path holding NUL is refused before
        // the shell sees it, since a NUL would cut the wide string short.
        if (!largos || caminho.empty() || caminho.find(L'\0') != std::wstring::npos)
            return orvel::erro(std::string("the program or its parameters cannot be passed to the shell"));
        const auto codigo = windows::executar_pelo_shell(L"open", caminho.c_str(), largos->c_str(), SW_SHOW);
        // Results up to 32 are treated as a refusal, and the number goes into the message.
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
    // If the command line cannot be split, the result is an empty list.
    if (!lista)
        return argumentos;
    // Starting at 1 skips the program's own name.
    for (int i = 1; i < quantos; ++i)
        argumentos.push_back(utf16_para_utf8_substituindo(windows::como_u16(lista.get()[i])));
    return argumentos;
}

} // namespace sistema
