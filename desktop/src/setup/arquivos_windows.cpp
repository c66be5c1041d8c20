#ifdef _WIN32

#include "alca.hpp"
#include "setup/arquivos.hpp"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <vector>

namespace setup {

namespace {

struct LiberarLocal {
    void operator()(void* p) const { LocalFree(p); }
};

std::string erro_windows(const char* onde) {
    return std::string(onde) + ": error " + std::to_string(GetLastError());
}

// The SDDL string of the current user's SID.
std::wstring sid_do_usuario() {
    HANDLE bruto = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &bruto))
        return {};
    orvel::AlcaHandle token(bruto);
    DWORD tamanho = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &tamanho);
    if (tamanho == 0)
        return {};
    std::vector<unsigned char> dados(tamanho);
    if (!GetTokenInformation(token.get(), TokenUser, dados.data(), tamanho, &tamanho))
        return {};
    wchar_t* texto = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid, &texto))
        return {};
    std::unique_ptr<void, LiberarLocal> liberar(texto);
    return texto;
}

} // namespace

std::filesystem::path pasta_temporaria() {
    using ObterPasta = DWORD(WINAPI*)(DWORD, LPWSTR);
    static const ObterPasta obter_pasta2 = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        void* funcao = kernel ? reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")) : nullptr;
        return reinterpret_cast<ObterPasta>(funcao);
    }();
    std::vector<wchar_t> buffer(MAX_PATH + 2);
    for (;;) {
        const DWORD tamanho = static_cast<DWORD>(buffer.size());
        const DWORD n =
            obter_pasta2 ? obter_pasta2(tamanho, buffer.data()) : GetTempPathW(tamanho, buffer.data());
        if (n == 0)
            break;
        if (n < tamanho)
            return std::filesystem::path(std::wstring(buffer.data(), n));
        buffer.resize(n + 1);
    }
    std::error_code erro;
    return std::filesystem::temp_directory_path(erro);
}

std::uint32_t id_do_processo() {
    return GetCurrentProcessId();
}

void anexar_ao_arquivo(const std::filesystem::path& arquivo, std::string_view bytes) {
    orvel::AlcaHandle h(CreateFileW(arquivo.c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valido())
        return;
    DWORD escrito = 0;
    WriteFile(h.get(), bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 0x7fffffff)),
              &escrito, nullptr);
}

orvel::Resultado<std::filesystem::path> criar_pasta_privada(const std::filesystem::path& base,
                                                            std::string_view prefixo) {
    const std::wstring sid = sid_do_usuario();
    if (sid.empty())
        return orvel::erro(erro_windows("user SID"));
    // Protected access list (nothing inherited from the temporary folder): full control for this user
    // alone, passed on to the files and folders created inside.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descritor,
                                                              nullptr))
        return orvel::erro(erro_windows("security descriptor"));
    std::unique_ptr<void, LiberarLocal> liberar(descritor);
    SECURITY_ATTRIBUTES atributos{sizeof(SECURITY_ATTRIBUTES), descritor, FALSE};

    for (int tentativa = 0; tentativa < 16; ++tentativa) {
        auto pasta = base / (std::string(prefixo) + sufixo_aleatorio());
        if (CreateDirectoryW(pasta.c_str(), &atributos))
            return pasta;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return orvel::erro(erro_windows("CreateDirectoryW"));
    }
    return orvel::erro(std::string("no free folder name"));
}

orvel::Vazio gravar_arquivo_novo(const std::filesystem::path& arquivo, std::span<const unsigned char> bytes) {
    orvel::AlcaHandle h(CreateFileW(arquivo.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valido())
        return orvel::erro(erro_windows("CreateFileW"));
    std::size_t feito = 0;
    while (feito < bytes.size()) {
        const DWORD pedaco = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - feito, 1u << 24));
        DWORD escrito = 0;
        if (!WriteFile(h.get(), bytes.data() + feito, pedaco, &escrito, nullptr))
            return orvel::erro(erro_windows("WriteFile"));
        if (escrito == 0)
            return orvel::erro(std::string("WriteFile: nothing written"));
        feito += escrito;
    }
    if (!h.fechar())
        return orvel::erro(erro_windows("CloseHandle"));
    return {};
}

} // namespace setup

#endif
