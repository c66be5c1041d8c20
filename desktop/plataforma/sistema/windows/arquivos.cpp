/*
 * Answers the Windows file-system queries behind Arquivos. It lists a folder through a
 * FindFirstFileExW search. It reads an entry's attributes and reparse tag through a handle opened
 * on the entry itself. Both attribute queries open that handle with abrir_sem_seguir, so a
 * symbolic link or mount point is examined as itself, never as its target. arquivos_do_sistema
 * hands out a single const instance, built on first use.
 */
#include "sistema/arquivos.hpp"

#include "alca.hpp"
#include "sistema/windows/texto_windows.hpp"

#include <windows.h>
// after windows.h, which it needs
#include <winioctl.h>

namespace sistema {

namespace {

// A directory search handle, closed by FindClose.
struct TracosBusca {
    using Tipo = HANDLE;
    // A failed search gives INVALID_HANDLE_VALUE rather than null, so the traits tell Alca which
    // value means "no handle".
    static Tipo nulo() noexcept { return INVALID_HANDLE_VALUE; }
    static bool valido(Tipo h) noexcept { return h != INVALID_HANDLE_VALUE; }
    static bool fechar(Tipo h) noexcept { return FindClose(h) != 0; }
};
using Busca = orvel::Alca<TracosBusca>;

// Opens the entry itself: a reparse point is not followed, and a folder can be opened too.
orvel::AlcaHandle abrir_sem_seguir(const std::filesystem::path& caminho) {
    // FILE_READ_ATTRIBUTES is all that the attribute query and the reparse query need. The broad
    // share mode keeps the open from failing because other programs hold the entry.
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory.
    return orvel::AlcaHandle(CreateFileW(
        caminho.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

class ArquivosWindows final : public Arquivos {
public:
    orvel::Resultado<std::vector<EntradaPasta>> listar(const std::filesystem::path& pasta) const override {
        std::wstring padrao = pasta.native();
        // An embedded NUL would cut the pattern short at c_str() and list a different folder, so
        // such a path is refused.
        if (padrao.empty() || padrao.find(L'\0') != std::wstring::npos)
            return orvel::erro("pasta inválida");
        // A separator is added only when missing, so "C:\dados" and "C:\dados\" both become the
        // pattern "C:\dados\*".
        if (padrao.back() != L'\\' && padrao.back() != L'/')
            padrao += L'\\';
        padrao += L'*';
        WIN32_FIND_DATAW dados{};
        // FindExInfoBasic leaves out the short 8.3 names, which are never used here.
        // FIND_FIRST_EX_LARGE_FETCH asks for bigger batches per system call.
        Busca busca(FindFirstFileExW(padrao.c_str(), FindExInfoBasic, &dados, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
        if (!busca.valido())
            return orvel::erro("não foi possível listar a pasta (erro " + std::to_string(GetLastError()) +
                               ")");
        std::vector<EntradaPasta> entradas;
        do {
            const std::wstring_view nome(dados.cFileName);
            // The search reports the folder itself and its parent, and neither is an entry of the
            // listing.
            if (nome == L"." || nome == L"..")
                continue;
            // Each entry carries its full path and its name converted to UTF-8.
            entradas.push_back({pasta / std::wstring(nome), windows::estreito(nome)});
        } while (FindNextFileW(busca.get(), &dados));
        return entradas; // ERROR_NO_MORE_FILES or another error: the listing ends here
    }

    std::optional<AtributosArquivo> atributos(const std::filesystem::path& caminho) const override {
        if (caminho.empty() || caminho.native().find(L'\0') != std::wstring::npos)
            return std::nullopt;
        orvel::AlcaHandle h = abrir_sem_seguir(caminho);
        if (!h.valido())
            return std::nullopt;
        FILE_ATTRIBUTE_TAG_INFO info{};
        if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &info, sizeof info))
            return std::nullopt;
        AtributosArquivo a;
        a.atributos = info.FileAttributes;
        // The tag has meaning only on a reparse point, so any other entry reports 0.
        a.etiqueta_reparse = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag : 0;
        return a;
    }

    bool le_como_link(const std::filesystem::path& caminho) const override {
        if (caminho.empty() || caminho.native().find(L'\0') != std::wstring::npos)
            return false;
        orvel::AlcaHandle h = abrir_sem_seguir(caminho);
        if (!h.valido())
            return false;
        // MAXIMUM_REPARSE_DATA_BUFFER_SIZE holds any reparse point, so the query cannot fail for
        // lack of room.
        std::vector<unsigned char> dados(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
        DWORD lidos = 0;
        // An entry that is not a reparse point makes the query fail, and so gives false. The byte
        // count is checked before the tag is read from the buffer.
        if (!DeviceIoControl(h.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, dados.data(),
                             static_cast<DWORD>(dados.size()), &lidos, nullptr) ||
            lidos < sizeof(DWORD))
            return false;
        DWORD etiqueta = 0;
        // The reparse tag is the first DWORD of the data the query returns.
        CopyMemory(&etiqueta, dados.data(), sizeof etiqueta);
        // Only these two tags count as a link; every other reparse kind gives false.
        return etiqueta == etiqueta_link_simbolico || etiqueta == etiqueta_ponto_montagem;
    }
};

} // namespace

const Arquivos& arquivos_do_sistema() {
    // A function-local static is built once, on first call, and its initialisation is thread-safe
    // under C++.
    static const ArquivosWindows arquivos;
    return arquivos;
}

} // namespace sistema
