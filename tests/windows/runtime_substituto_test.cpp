// The programs' own copy of the WebView2 SDK's loader against a runtime that the Wine prefix holds the way an
// installation registers one: the runtime's ClientState key names, in its value "EBWebView", a folder called
// by the runtime's version, whose EBWebView\x64\EmbeddedBrowserWebView.dll is here the stand-in of
// runtime_substituto/ (built from the stand-in runtime of webview2_falso.hpp, with a version resource).
// The loader answers that version, also to several threads at once; and each program goes the whole way
// through it: environment, controller, its page served, one command answered, exit code 0 once its window
// is closed. A registration lasts one test, and the suite runs this program alone, so no other test sees a
// runtime.
#include "alca.hpp"
#include "casca/win32/origem_local.hpp"
#include "casca/win32/webview2.hpp"
#include "definicoes.hpp"
#include "windows/apoio_win32.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The WebView2 runtime's application identifier in Microsoft's updater, under which it records its folder.
constexpr wchar_t cliente_runtime[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr HRESULT sem_runtime = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

struct TracosChave {
    using Tipo = HKEY;
    static Tipo nulo() noexcept { return nullptr; }
    static bool valido(Tipo h) noexcept { return h != nullptr; }
    static bool fechar(Tipo h) noexcept { return RegCloseKey(h) == ERROR_SUCCESS; }
};
using Chave = orvel::Alca<TracosChave>;

std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

fs::path pasta_build_desktop() {
    return apoio::pasta_programas().parent_path().parent_path() / "desktop";
}

// The version in a file's version resource, "a.b.c.d"; empty when it has none.
std::wstring versao_do_arquivo(const fs::path& arquivo) {
    DWORD ignorado = 0;
    const DWORD tamanho = GetFileVersionInfoSizeW(arquivo.c_str(), &ignorado);
    std::vector<unsigned char> dados(tamanho);
    VS_FIXEDFILEINFO* fixo = nullptr;
    UINT tamanho_fixo = 0;
    if (tamanho == 0 || !GetFileVersionInfoW(arquivo.c_str(), 0, tamanho, dados.data()) ||
        !VerQueryValueW(dados.data(), L"\\", reinterpret_cast<void**>(&fixo), &tamanho_fixo) || !fixo)
        return {};
    return std::to_wstring(HIWORD(fixo->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(fixo->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(fixo->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(fixo->dwFileVersionLS));
}

// What the loader answers when asked for the version of the runtime installed.
std::pair<HRESULT, std::wstring> versao_pelo_carregador() {
    casca::win32::TextoCom versao;
    const HRESULT resultado = GetAvailableCoreWebView2BrowserVersionString(nullptr, versao.receber());
    return {resultado, std::wstring(versao.vista())};
}

// Where an installation records itself: per user, or per machine in the 32-bit view (the updater is a
// 32-bit program, so on 64-bit Windows that is under WOW6432Node).
struct Registro {
    const char* nome;
    HKEY raiz;
    REGSAM vista;
};
const Registro por_usuario{"por usuário", HKEY_CURRENT_USER, 0};
const Registro por_maquina{"por máquina", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};

// Whether the runtime's ClientState key is there, where `registro` puts it.
bool chave_do_runtime(const Registro& registro) {
    Chave chave;
    const std::wstring caminho =
        std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + cliente_runtime;
    return RegOpenKeyExW(registro.raiz, caminho.c_str(), 0, KEY_READ | registro.vista, chave.endereco()) ==
           ERROR_SUCCESS;
}

// A runtime folder in a temporary folder, named by the stand-in's version, registered while this lives;
// the keys it created go with it.
class RuntimeRegistrado {
public:
    explicit RuntimeRegistrado(const Registro& registro) : registro_(registro) {
        const fs::path dll =
            apoio::pasta_programas().parent_path() / "runtime-substituto" / "EmbeddedBrowserWebView.dll";
        versao_ = versao_do_arquivo(dll);
        if (versao_.empty())
            return;
        pasta_ = *temporaria_ / versao_;
        fs::create_directories(pasta_ / "EBWebView" / "x64");
        fs::copy_file(dll, pasta_ / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
        // Level by level, so that exactly the keys made here are removed again.
        std::wstring caminho = L"Software\\Microsoft";
        for (const std::wstring nivel : {L"EdgeUpdate", L"ClientState", cliente_runtime}) {
            caminho += L"\\" + nivel;
            DWORD disposicao = 0;
            if (RegCreateKeyExW(registro_.raiz, caminho.c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS | registro_.vista, nullptr, chave_.endereco(),
                                &disposicao) != ERROR_SUCCESS)
                return;
            if (disposicao == REG_CREATED_NEW_KEY)
                criadas_.push_back(caminho);
        }
        const std::wstring valor = pasta_.wstring();
        registrado_ = RegSetValueExW(
                          chave_.get(), L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                          static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~RuntimeRegistrado() {
        if (registrado_)
            RegDeleteValueW(chave_.get(), L"EBWebView");
        chave_.fechar();
        for (auto caminho = criadas_.rbegin(); caminho != criadas_.rend(); ++caminho)
            RegDeleteKeyExW(registro_.raiz, caminho->c_str(), registro_.vista, 0);
    }
    RuntimeRegistrado(const RuntimeRegistrado&) = delete;
    RuntimeRegistrado& operator=(const RuntimeRegistrado&) = delete;

    bool registrado() const { return registrado_; }
    const std::wstring& versao() const { return versao_; }

private:
    Registro registro_;
    apoio::PastaTemporaria temporaria_{"orvel-runtime-substituto"};
    std::wstring versao_;
    fs::path pasta_;
    std::vector<std::wstring> criadas_;
    Chave chave_; // the runtime's ClientState key
    bool registrado_ = false;
};

} // namespace

TEST(CarregadorComRuntime, RespondeAVersaoDoRuntimeRegistradoAVariosFiosDeUmaVez) {
    for (const Registro& registro : {por_usuario, por_maquina}) {
        SCOPED_TRACE(registro.nome);
        ASSERT_EQ(versao_pelo_carregador().first, sem_runtime) << "the prefix already holds a runtime";
        {
            RuntimeRegistrado runtime(registro);
            ASSERT_TRUE(runtime.registrado());
            EXPECT_EQ(runtime.versao(), L"130.0.2849.80");
            std::vector<std::pair<HRESULT, std::wstring>> respostas(8);
            std::vector<std::thread> fios;
            for (std::size_t i = 0; i < 4; ++i)
                fios.emplace_back([&respostas, i] {
                    for (std::size_t vez = 0; vez < 2; ++vez)
                        respostas[i * 2 + vez] = versao_pelo_carregador();
                });
            for (auto& fio : fios)
                fio.join();
            for (const auto& [resultado, versao] : respostas) {
                EXPECT_EQ(resultado, S_OK);
                EXPECT_EQ(versao, runtime.versao());
            }
        }
        EXPECT_FALSE(chave_do_runtime(registro)) << "the registration outlived its test";
        EXPECT_EQ(versao_pelo_carregador().first, sem_runtime);
    }
}

namespace {

// A program started as a user starts it; ended by force if it is still running when this goes.
class Processo {
public:
    explicit Processo(const fs::path& programa) {
        std::wstring linha = L"\"" + programa.wstring() + L"\"";
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio,
                           &info)) {
            processo_.redefinir(info.hProcess);
            orvel::AlcaHandle fio(info.hThread);
        }
    }
    ~Processo() {
        if (processo_ && WaitForSingleObject(processo_.get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(processo_.get(), 1);
    }
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    bool iniciado() const { return processo_.valido(); }
    // The exit code; nothing when the program still runs after `limite_ms` (a safety net).
    std::optional<DWORD> esperar(DWORD limite_ms) const {
        if (WaitForSingleObject(processo_.get(), limite_ms) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD codigo = 0;
        GetExitCodeProcess(processo_.get(), &codigo);
        return codigo;
    }

private:
    orvel::AlcaHandle processo_;
};

struct Programa {
    const char* nome;
    const wchar_t* arquivo;
    const char* comando;                // the call the stand-in makes from the page
    std::string pagina;                 // the page the program opens in its window
    std::vector<std::string> respostas; // the answers that count as right
};

} // namespace

TEST(ProgramasComRuntime, CadaProgramaServeSuaPaginaRespondeUmComandoESaiComZeroAoFecharAJanela) {
    const std::string origem(casca::win32::origem_local);
    const Programa programas[] = {
        {"launcher",
         L"orvel-rp-launcher.exe",
         "portal_url",
         origem + "/index.html",
         {R"(1 {"ok":true,"valor":")" + std::string(definicoes::portal_url) + R"("})"}},
        {"setup",
         L"Orvel-RP-Setup.exe",
         "estado_instalador",
         origem + "/instalador.html",
         {R"(1 {"ok":true,"valor":{"instalado":false}})", R"(1 {"ok":true,"valor":{"instalado":true}})"}},
    };
    for (const Programa& programa : programas) {
        SCOPED_TRACE(programa.nome);
        const fs::path exe = pasta_build_desktop() / programa.arquivo;
        ASSERT_TRUE(fs::exists(exe)) << exe.string();
        ASSERT_EQ(versao_pelo_carregador().first, sem_runtime) << "the prefix already holds a runtime";
        RuntimeRegistrado runtime(por_usuario);
        ASSERT_TRUE(runtime.registrado());

        // The user's folders and temporary folder (the setup's log) in a folder of the test, and every
        // proxy at a loopback port with nothing behind it, where the launcher's update check ends.
        apoio::PastaTemporaria pasta("orvel-programa-com-runtime");
        for (const char* sub : {"local", "roaming", "temp"})
            fs::create_directories(*pasta / sub);
        const fs::path registro = *pasta / "substituto.json";
        std::optional<Processo> processo;
        {
            const std::wstring proxy = L"http://127.0.0.1:9";
            apoio::VariavelTemporaria local(L"LOCALAPPDATA", (*pasta / "local").wstring());
            apoio::VariavelTemporaria roaming(L"APPDATA", (*pasta / "roaming").wstring());
            apoio::VariavelTemporaria tmp(L"TMP", (*pasta / "temp").wstring());
            apoio::VariavelTemporaria temp(L"TEMP", (*pasta / "temp").wstring());
            apoio::VariavelTemporaria https(L"https_proxy", proxy);
            apoio::VariavelTemporaria http(L"http_proxy", proxy);
            apoio::VariavelTemporaria todos(L"all_proxy", proxy);
            apoio::VariavelTemporaria excecoes(L"no_proxy", std::nullopt);
            apoio::VariavelTemporaria arquivo(L"ORVEL_SUBSTITUTO_REGISTRO", registro.wstring());
            apoio::VariavelTemporaria comando(L"ORVEL_SUBSTITUTO_COMANDO", apoio::largo(programa.comando));
            processo.emplace(exe);
        }
        ASSERT_TRUE(processo->iniciado());
        const auto codigo = processo->esperar(120'000);
        ASSERT_TRUE(codigo) << "still running: a safety net";
        EXPECT_EQ(*codigo, 0u);

        const std::string texto = ler(registro);
        const auto visto = nlohmann::json::parse(texto, nullptr, false);
        ASSERT_TRUE(visto.is_object()) << texto;
        EXPECT_FALSE(visto.contains("esgotado")) << texto;
        // The shell's user data folder, handed on by the loader.
        EXPECT_TRUE(visto.value("pasta_dados", "").ends_with(std::string("\\") + definicoes::identificador))
            << texto;
        EXPECT_EQ(visto.value("pagina", ""), programa.pagina);
        const auto servida = visto.value("servida", nlohmann::json::object());
        EXPECT_EQ(servida.value("interceptada", false), true) << texto;
        EXPECT_EQ(servida.value("estado", 0), 200) << texto;
        EXPECT_TRUE(servida.value("tipo", "").starts_with("text/html")) << texto;
        EXPECT_FALSE(servida.value("politica", "").empty()) << texto;
        EXPECT_EQ(servida.value("html", false), true) << texto;
        EXPECT_EQ(visto.value("pedido", ""),
                  "1 {\"comando\":\"" + std::string(programa.comando) + "\",\"argumentos\":{}}");
        const std::string resposta = visto.value("resposta", "");
        EXPECT_NE(std::find(programa.respostas.begin(), programa.respostas.end(), resposta),
                  programa.respostas.end())
            << resposta;

        if (std::string_view(programa.nome) == "setup") {
            const std::string log = ler(*pasta / "temp" / "orvel-rp-setup.log");
            EXPECT_NE(log.find("] página carregada: " + programa.pagina + "\n"), std::string::npos) << log;
            EXPECT_NE(log.find("] janela pronta: visível true"), std::string::npos) << log;
        }
    }
}
