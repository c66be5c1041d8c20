// The resources of the programs as the build made them, each read as a data file: both programs carry the
// program icon as icon group 32512, their version information and the application manifest; the
// launcher's installer package carries the same icon (its uninstaller is written from the same file).
#include "alca.hpp"
#include "definicoes.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A path under a Unix folder of the host, as Wine sees it.
fs::path do_host(const std::string& pasta, const std::string& relativo) {
    std::wstring caminho = L"Z:" + fs::path(pasta + "/" + relativo).wstring();
    for (auto& c : caminho)
        if (c == L'/')
            c = L'\\';
    return caminho;
}

std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(u16(p) | static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

// An icon image by what identifies it: width, height (256 written as 0), bits per pixel, its bytes.
using Imagem = std::tuple<int, int, int, Bytes>;

// The images of desktop/icons/icon.ico, from its directory.
std::vector<Imagem> imagens_do_ico() {
    std::ifstream entrada(do_host(ORVEL_RAIZ, "desktop/icons/icon.ico"), std::ios::binary);
    const Bytes ico{std::istreambuf_iterator<char>(entrada), {}};
    std::vector<Imagem> imagens;
    if (ico.size() < 6)
        return imagens;
    for (int i = 0; i < u16(&ico[4]); ++i) {
        const std::uint8_t* e = &ico[6 + 16 * i];
        const std::uint32_t tamanho = u32(e + 8);
        const std::uint32_t posicao = u32(e + 12);
        if (std::size_t(posicao) + tamanho > ico.size())
            return {};
        imagens.emplace_back(e[0], e[1], u16(e + 6), Bytes(&ico[posicao], &ico[posicao] + tamanho));
    }
    return imagens;
}

using TracosModulo = orvel::TracosNulo<HMODULE, FreeLibrary>;

struct TracosContextoAtivacao {
    using Tipo = HANDLE;
    static Tipo nulo() noexcept { return INVALID_HANDLE_VALUE; }
    static bool valido(Tipo h) noexcept { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static bool fechar(Tipo h) noexcept {
        ReleaseActCtx(h);
        return true;
    }
};

// A program file loaded only for its resources.
class Modulo {
public:
    explicit Modulo(const fs::path& arquivo)
        : h_(LoadLibraryExW(arquivo.c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    HMODULE get() const { return h_.get(); }

    std::optional<Bytes> recurso(LPCWSTR tipo, LPCWSTR nome) const {
        HRSRC r = FindResourceW(get(), nome, tipo);
        HGLOBAL g = r ? LoadResource(get(), r) : nullptr;
        const auto* dados = g ? static_cast<const std::uint8_t*>(LockResource(g)) : nullptr;
        if (!dados)
            return std::nullopt;
        return Bytes(dados, dados + SizeofResource(get(), r));
    }

    // The images of an icon group, each found through its RT_ICON identifier.
    std::optional<std::vector<Imagem>> grupo_de_icones(LPCWSTR nome) const {
        auto grupo = recurso(RT_GROUP_ICON, nome);
        if (!grupo || grupo->size() < 6)
            return std::nullopt;
        std::vector<Imagem> imagens;
        for (int i = 0; i < u16(&(*grupo)[4]); ++i) {
            if (grupo->size() < std::size_t(6 + 14 * (i + 1)))
                return std::nullopt;
            const std::uint8_t* e = &(*grupo)[6 + 14 * i];
            auto imagem = recurso(RT_ICON, MAKEINTRESOURCEW(u16(e + 12)));
            if (!imagem)
                return std::nullopt;
            imagens.emplace_back(e[0], e[1], u16(e + 6), std::move(*imagem));
        }
        return imagens;
    }

private:
    orvel::Alca<TracosModulo> h_;
};

// The first icon group of a module, whatever its name (the package's is the installer stub's own).
std::optional<std::vector<Imagem>> primeiro_grupo(const Modulo& m) {
    struct Achado {
        bool algum = false;
        WORD numero = 0;    // a numeric name
        std::wstring texto; // else a text name, copied while the enumeration runs
    } achado;
    EnumResourceNamesW(
        m.get(), RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR nome, LONG_PTR dado) -> BOOL {
            auto& a = *reinterpret_cast<Achado*>(dado);
            a.algum = true;
            if (IS_INTRESOURCE(nome))
                a.numero = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(nome));
            else
                a.texto = nome;
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&achado));
    if (!achado.algum)
        return std::nullopt;
    return m.grupo_de_icones(achado.texto.empty() ? MAKEINTRESOURCEW(achado.numero) : achado.texto.c_str());
}

std::map<std::string, std::string> textos_de_versao(const fs::path& arquivo, VS_FIXEDFILEINFO& fixo) {
    std::map<std::string, std::string> textos;
    DWORD alca = 0;
    const DWORD tamanho = GetFileVersionInfoSizeW(arquivo.c_str(), &alca);
    std::vector<std::uint8_t> bloco(tamanho);
    if (!tamanho || !GetFileVersionInfoW(arquivo.c_str(), 0, tamanho, bloco.data()))
        return textos;
    void* valor = nullptr;
    UINT n = 0;
    if (VerQueryValueW(bloco.data(), L"\\", &valor, &n) && n >= sizeof(fixo))
        std::memcpy(&fixo, valor, sizeof(fixo));
    for (const char* nome : {"CompanyName", "FileDescription", "FileVersion", "OriginalFilename",
                             "ProductName", "ProductVersion"}) {
        const std::wstring caminho = L"\\StringFileInfo\\041604B0\\" + fs::path(nome).wstring();
        if (VerQueryValueW(bloco.data(), caminho.c_str(), &valor, &n) && n > 0)
            textos[nome] = fs::path(std::wstring(static_cast<const wchar_t*>(valor), n - 1)).string();
    }
    return textos;
}

// The answer to CompatibilityInformationInActivationContext as current Windows (and Wine) write it: each
// element also carries the highest version tested, which mingw-w64's declaration of the record lacks.
struct ElementoCompatibilidade {
    GUID id;
    DWORD tipo;
    ULONGLONG versao_testada;
};
struct Compatibilidade {
    DWORD quantos;
    ElementoCompatibilidade elementos[1];
};

struct Programa {
    const char* arquivo;
    std::string descricao;
};

// The product name and the launcher's description are the configuration's.
constexpr const char* produto = "Orvel-RP-Launcher";
const Programa programas[] = {
    {"orvel-rp-launcher.exe", "Launcher do Orvel RP"},
    {"Orvel-RP-Setup.exe", "Instalador do Orvel RP"},
};

// The company: the identifier's label before the program's own ("br.com.orvelrp.launcher": "orvelrp").
std::string empresa() {
    const std::string id = definicoes::identificador;
    const auto fim = id.rfind('.');
    const auto inicio = id.rfind('.', fim - 1);
    return id.substr(inicio + 1, fim - inicio - 1);
}

} // namespace

TEST(RecursosDosProgramas, IconeDoProgramaComoGrupo32512) {
    const auto ico = imagens_do_ico();
    ASSERT_EQ(ico.size(), 7u);
    for (const auto& p : programas) {
        SCOPED_TRACE(p.arquivo);
        Modulo m(do_host(ORVEL_BUILD, std::string("desktop/") + p.arquivo));
        ASSERT_NE(m.get(), nullptr);
        EXPECT_EQ(m.grupo_de_icones(MAKEINTRESOURCEW(32512)), ico);
    }
}

TEST(RecursosDosProgramas, InformacaoDeVersao) {
    for (const auto& p : programas) {
        SCOPED_TRACE(p.arquivo);
        VS_FIXEDFILEINFO fixo{};
        const auto textos = textos_de_versao(do_host(ORVEL_BUILD, std::string("desktop/") + p.arquivo), fixo);
        const std::map<std::string, std::string> esperados = {
            {"CompanyName", empresa()},
            {"FileDescription", p.descricao},
            {"FileVersion", definicoes::versao},
            {"OriginalFilename", p.arquivo},
            {"ProductName", produto},
            {"ProductVersion", definicoes::versao},
        };
        EXPECT_EQ(textos, esperados);
        // 0.4.8 as the numbers Windows compares: 0.4 and 8.0.
        EXPECT_EQ(fixo.dwFileVersionMS, 0x00000004u);
        EXPECT_EQ(fixo.dwFileVersionLS, 0x00080000u);
        EXPECT_EQ(fixo.dwProductVersionMS, fixo.dwFileVersionMS);
        EXPECT_EQ(fixo.dwProductVersionLS, fixo.dwFileVersionLS);
    }
}

// The manifest as Windows reads it when the program starts: an activation context from the program's
// manifest resource, asked for its settings.
TEST(RecursosDosProgramas, ManifestoDaAplicacao) {
    for (const auto& p : programas) {
        SCOPED_TRACE(p.arquivo);
        const fs::path arquivo = do_host(ORVEL_BUILD, std::string("desktop/") + p.arquivo);
        ACTCTXW pedido{};
        pedido.cbSize = sizeof(pedido);
        pedido.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        pedido.lpSource = arquivo.c_str();
        pedido.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
        const orvel::Alca<TracosContextoAtivacao> dono(CreateActCtxW(&pedido));
        ASSERT_TRUE(dono) << GetLastError();
        const HANDLE contexto = dono.get();

        auto ajuste = [&](const wchar_t* espaco, const wchar_t* nome) {
            wchar_t valor[64] = {};
            SIZE_T escrito = 0;
            if (!QueryActCtxSettingsW(0, contexto, espaco, nome, valor, 64, &escrito))
                return std::wstring(L"<ausente>");
            return std::wstring(valor);
        };
        EXPECT_EQ(ajuste(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
                  L"PerMonitorV2");
        EXPECT_EQ(ajuste(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/pm");

        ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION nivel{};
        ASSERT_TRUE(QueryActCtxW(0, contexto, nullptr, RunlevelInformationInActivationContext, &nivel,
                                 sizeof(nivel), nullptr));
        EXPECT_EQ(nivel.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
        EXPECT_EQ(nivel.UiAccess, 0u);

        // Windows 10 and 11 share one identifier.
        alignas(8) std::uint8_t bloco[512] = {};
        ASSERT_TRUE(QueryActCtxW(0, contexto, nullptr, CompatibilityInformationInActivationContext, bloco,
                                 sizeof(bloco), nullptr));
        const auto* compat = reinterpret_cast<const Compatibilidade*>(bloco);
        const GUID windows10 = {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
        ASSERT_EQ(compat->quantos, 1u);
        EXPECT_EQ(compat->elementos[0].tipo, DWORD(ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS));
        EXPECT_TRUE(IsEqualGUID(compat->elementos[0].id, windows10));
    }
}

TEST(RecursosDosProgramas, PacoteDeInstalacaoComOIconeDoPrograma) {
    Modulo pacote(do_host(ORVEL_BUILD, "desktop/nsis/Orvel-RP-Launcher_" + std::string(definicoes::versao) +
                                           "_x86-setup.exe"));
    ASSERT_NE(pacote.get(), nullptr);
    EXPECT_EQ(primeiro_grupo(pacote), imagens_do_ico());
}
