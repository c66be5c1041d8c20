// A stand-in for a Windows tool (copied as tasklist.exe by the tests): prints each argument it received, as
// the system splits its command line, one per line ("arg:<text>", UTF-8) on standard output. Variables
// steer the rest:
//   ORVEL_TESTE_VAR=<name>     also prints "var:<value of name>" (or "var-ausente")
//   ORVEL_TESTE_PASTA=1        also prints "pasta:<current folder>"
//   ORVEL_TESTE_GRANDE=<n>     writes n bytes "e" to standard error, then n bytes "s" to standard output
//   ORVEL_TESTE_INICIOS=<file> first appends its process id and a line feed to that file
//   ORVEL_TESTE_ESPERA=<file>  waits until that file exists before going on (for ever when nobody makes it)
//   ORVEL_TESTE_MARCA=<file>   creates that file once it ran
//   ORVEL_TESTE_CODIGO=<n>     exits with n
#include "linha_de_comando.hpp"

#include <string>

namespace {

using programa::utf8;

bool variavel(const wchar_t* nome, std::wstring& valor) {
    wchar_t buffer[32768];
    SetLastError(0);
    const DWORD n = GetEnvironmentVariableW(nome, buffer, 32768);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return false;
    valor.assign(buffer, n < 32768 ? n : 0);
    return true;
}

void escrever(HANDLE h, const std::string& dados) {
    std::size_t feito = 0;
    while (feito < dados.size()) {
        DWORD n = 0;
        if (!WriteFile(h, dados.data() + feito, static_cast<DWORD>(dados.size() - feito), &n, nullptr))
            return;
        feito += n;
    }
}

} // namespace

int main() {
    std::wstring valor;
    if (variavel(L"ORVEL_TESTE_INICIOS", valor)) {
        HANDLE h = CreateFileW(valor.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            escrever(h, std::to_string(GetCurrentProcessId()) + "\n");
            CloseHandle(h);
        }
    }
    if (variavel(L"ORVEL_TESTE_ESPERA", valor))
        while (GetFileAttributesW(valor.c_str()) == INVALID_FILE_ATTRIBUTES)
            Sleep(20);

    std::string saida;
    const auto argv = programa::argumentos();
    for (std::size_t i = 1; i < argv.size(); ++i)
        saida += "arg:" + utf8(argv[i]) + "\n";
    if (variavel(L"ORVEL_TESTE_VAR", valor)) {
        std::wstring conteudo;
        saida += variavel(valor.c_str(), conteudo) ? "var:" + utf8(conteudo) + "\n" : "var-ausente\n";
    }
    if (variavel(L"ORVEL_TESTE_PASTA", valor)) {
        wchar_t pasta[MAX_PATH * 4];
        const DWORD t = GetCurrentDirectoryW(MAX_PATH * 4, pasta);
        saida += "pasta:" + utf8(std::wstring(pasta, t)) + "\n";
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (variavel(L"ORVEL_TESTE_GRANDE", valor)) {
        const std::size_t tamanho = std::stoul(valor);
        escrever(err, std::string(tamanho, 'e'));
        escrever(out, std::string(tamanho, 's'));
    }
    escrever(out, saida);
    if (variavel(L"ORVEL_TESTE_MARCA", valor)) {
        HANDLE h = CreateFileW(valor.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    if (variavel(L"ORVEL_TESTE_CODIGO", valor))
        return std::stoi(valor);
    return 0;
}
