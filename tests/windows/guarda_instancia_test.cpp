// The Win32 single-instance guard with two real processes under Wine (this test program started again in a
// role), and the Windows launcher's start with the real WebView2 loader and no runtime (as under Wine), which
// ends with the fatal error naming WebView2 before any window exists.
#include "casca/guarda_instancia.hpp"
#include "native/casca_falsa.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* identificador_teste = "br.com.orvelrp.teste-guarda";

// GetModuleFileNameW returns the number of characters it copied, so the resize trims the
// 32768-character buffer to the path. A failure returns zero and leaves an empty path.
fs::path este_programa() {
    std::wstring nome(32768, L'\0');
    nome.resize(GetModuleFileNameW(nullptr, nome.data(), static_cast<DWORD>(nome.size())));
    return nome;
}

// Reads the whole file as raw bytes, with no newline translation; a file that cannot be opened
// gives an empty string.
std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

// Owns one HANDLE and closes it on destruction when it is non-null; copying is deleted so no
// handle is closed twice.
class Manipulador {
public:
    explicit Manipulador(HANDLE h = nullptr) : h_(h) {}
    ~Manipulador() {
        if (h_)
            CloseHandle(h_);
    }
    Manipulador(const Manipulador&) = delete;
    Manipulador& operator=(const Manipulador&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// A child process; `ambiente` entries are set for it only.
class Filho {
public:
    // The child is created with a null environment, so it inherits this process's block at that
    // moment. The entries are set just before CreateProcessW and removed just after, so only the
    // child sees them. Handles are inherited only when `erros` is given, and an empty `pasta`
    // keeps this process's working directory. If creation fails, processo_ stays null and
    // iniciado() is false.
    Filho(const std::wstring& linha, const std::vector<std::pair<std::wstring, std::wstring>>& ambiente,
          const fs::path& pasta, HANDLE erros = nullptr) {
        for (const auto& [nome, valor] : ambiente)
            SetEnvironmentVariableW(nome.c_str(), valor.c_str());
        std::wstring comando = linha;
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        if (erros) {
            inicio.dwFlags = STARTF_USESTDHANDLES;
            inicio.hStdError = erros;
            inicio.hStdOutput = erros;
            inicio.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        }
        PROCESS_INFORMATION info{};
        if (CreateProcessW(nullptr, comando.data(), nullptr, nullptr, erros != nullptr, 0, nullptr,
                           pasta.empty() ? nullptr : pasta.c_str(), &inicio, &info)) {
            processo_ = std::make_unique<Manipulador>(info.hProcess);
            CloseHandle(info.hThread);
        }
        for (const auto& [nome, valor] : ambiente)
            SetEnvironmentVariableW(nome.c_str(), nullptr);
    }
    // A child still running when the test ends, for example after a failed ASSERT, is terminated
    // so it does not outlive the test.
    ~Filho() {
        if (processo_ && !esperar(0ms))
            TerminateProcess(processo_->get(), 1);
    }
    bool iniciado() const { return processo_ != nullptr; }
    // The exit code, waiting at most `limite` (a safety net).
    std::optional<DWORD> esperar(std::chrono::milliseconds limite) {
        // Needs iniciado(), since processo_ is dereferenced. A timeout gives nullopt rather than
        // an exit code.
        if (WaitForSingleObject(processo_->get(), static_cast<DWORD>(limite.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD codigo = 0;
        GetExitCodeProcess(processo_->get(), &codigo);
        return codigo;
    }

private:
    std::unique_ptr<Manipulador> processo_;
};

// Starts this same program again, filtered to the role case. `extra` follows a space, so an empty
// one leaves a trailing blank that the child's argument split ignores.
std::wstring linha_do_papel(const std::wstring& extra = L"") {
    return L"\"" + este_programa().wstring() + L"\" --gtest_filter=GuardaWin32Papel.* " + extra;
}

// The environment of a role: its name, its output folder, and GoogleTest's switch that runs the role's
// case, which a normal run leaves out.
std::vector<std::pair<std::wstring, std::wstring>> ambiente_do_papel(const wchar_t* papel,
                                                                     const fs::path& saida) {
    // GTEST_ALSO_RUN_DISABLED_TESTS lets the filtered DISABLED_ case run in the child.
    return {{L"ORVEL_GUARDA_PAPEL", papel},
            {L"ORVEL_GUARDA_SAIDA", saida.wstring()},
            {L"GTEST_ALSO_RUN_DISABLED_TESTS", L"1"}};
}

// Polls every 20 ms until the file appears or `limite` passes. The last fs::exists decides, so a
// file created right at the deadline still counts.
bool aguardar_arquivo(const fs::path& p, std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!fs::exists(p) && std::chrono::steady_clock::now() < fim)
        std::this_thread::sleep_for(20ms);
    return fs::exists(p);
}

// A uniquely named folder under the system temp folder, with a subfolder whose name has non-ASCII
// letters and a blank for the working directory test. It is removed with everything in it on
// destruction, and errors are ignored.
class PastaTemporaria {
public:
    PastaTemporaria() {
        std::random_device r;
        caminho_ = fs::temp_directory_path() / ("orvel-guarda-" + std::to_string(r()));
        fs::create_directories(caminho_ / L"pasta ação");
    }
    ~PastaTemporaria() {
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    const fs::path& operator*() const { return caminho_; }

private:
    fs::path caminho_;
};

} // namespace

// Run only as a child of the tests below (ORVEL_GUARDA_PAPEL names the role); disabled in a normal run.
TEST(GuardaWin32Papel, DISABLED_Papel) {
    // Without a role the case skips, so running disabled tests by hand does not fail it.
    const char* papel = std::getenv("ORVEL_GUARDA_PAPEL");
    if (!papel)
        GTEST_SKIP() << "a role of the guard test, started by it";
    const fs::path saida = std::getenv("ORVEL_GUARDA_SAIDA");

    teste::AplicacaoFalsa aplicacao;
    aplicacao.contexto().identificador = identificador_teste;
    // Receives what a later start hands over, writes it as JSON to the output folder, then posts
    // WM_QUIT so the message loop below ends.
    auto guarda = casca::guarda_instancia(
        [&](casca::Aplicacao&, const std::vector<std::string>& argumentos, const std::string& diretorio) {
            std::ofstream(saida / "entrega.json")
                << nlohmann::json{{"argumentos", argumentos}, {"diretorio", diretorio}};
            PostQuitMessage(0);
        });
    auto iniciada = guarda->iniciar(aplicacao); // a second start never comes back from here
    ASSERT_TRUE(iniciada) << iniciada.erro();
    ASSERT_EQ(std::string(papel), "primeiro") << "the second start came back";
    // The parent waits for this file before starting the second role, so the guard is already set
    // up when the second instance looks for it.
    std::ofstream(saida / "pronto") << "1";

    // A thread timer with no window posts WM_TIMER to this thread after 60 s, and the loop stops
    // on it. The loop otherwise ends when PostQuitMessage makes GetMessageW return zero.
    SetTimer(nullptr, 0, 60000, nullptr); // safety net
    MSG mensagem;
    bool recebida = false;
    while (GetMessageW(&mensagem, nullptr, 0, 0) > 0) {
        if (mensagem.message == WM_TIMER)
            break;
        DispatchMessageW(&mensagem);
    }
    recebida = fs::exists(saida / "entrega.json");
    EXPECT_TRUE(recebida);
}

// Wine creates windows only with a display (the suites run under Xvfb).
bool tem_tela() {
    return std::getenv("DISPLAY") && *std::getenv("DISPLAY");
}

TEST(GuardaWin32, SegundoInicioEntregaAoPrimeiroESaiComZero) {
    if (!tem_tela())
        GTEST_SKIP() << "no display for Wine";
    PastaTemporaria pasta;
    Filho primeiro(linha_do_papel(), ambiente_do_papel(L"primeiro", *pasta), {});
    ASSERT_TRUE(primeiro.iniciado());
    ASSERT_TRUE(aguardar_arquivo(*pasta / "pronto", 60s)) << "the first instance did not start";

    Filho segundo(linha_do_papel(L"arcanemp://h:1?ticket=x \"ação com espaço\""),
                  ambiente_do_papel(L"segundo", *pasta), *pasta / L"pasta ação");
    ASSERT_TRUE(segundo.iniciado());
    const auto codigo_segundo = segundo.esperar(60s);
    ASSERT_TRUE(codigo_segundo);
    EXPECT_EQ(*codigo_segundo, 0u);

    // The first instance exits with zero only if its role case passed, meaning it received the
    // delivery and wrote entrega.json.
    const auto codigo_primeiro = primeiro.esperar(60s);
    ASSERT_TRUE(codigo_primeiro);
    EXPECT_EQ(*codigo_primeiro, 0u);
    ASSERT_TRUE(fs::exists(*pasta / "entrega.json"));
    const auto entrega = nlohmann::json::parse(ler(*pasta / "entrega.json"));
    const auto argumentos = entrega["argumentos"].get<std::vector<std::string>>();
    ASSERT_EQ(argumentos.size(), 4u);
    EXPECT_TRUE(argumentos[0].ends_with("guarda_instancia_test.exe")) << argumentos[0];
    EXPECT_EQ(argumentos[1], "--gtest_filter=GuardaWin32Papel.*");
    EXPECT_EQ(argumentos[2], "arcanemp://h:1?ticket=x");
    EXPECT_EQ(argumentos[3], "ação com espaço");
    EXPECT_TRUE(entrega["diretorio"].get<std::string>().ends_with("pasta ação")) << entrega["diretorio"];
}

TEST(GuardaWin32, SemJanelaDoPrimeiroOSegundoDesisteESaiComZero) {
    // The mutex exists, as in the first instance's first moments, but its window does not.
    Manipulador mutex(CreateMutexW(nullptr, TRUE, L"br.com.orvelrp.teste-guarda-sim"));
    ASSERT_TRUE(mutex.get());
    PastaTemporaria pasta;
    Filho segundo(linha_do_papel(), ambiente_do_papel(L"segundo", *pasta), {});
    ASSERT_TRUE(segundo.iniciado());
    const auto codigo = segundo.esperar(60s);
    ASSERT_TRUE(codigo);
    EXPECT_EQ(*codigo, 0u);
    EXPECT_FALSE(fs::exists(*pasta / "entrega.json"));
}

TEST(LauncherWindows, SemRuntimeWebView2TerminaComOErroFatal) {
    // The launcher is looked for in a "desktop" folder beside this test program's own folder.
    const fs::path launcher =
        este_programa().parent_path().parent_path() / "desktop" / "orvel-rp-launcher.exe";
    ASSERT_TRUE(fs::exists(launcher)) << launcher.string();
    PastaTemporaria pasta;
    const fs::path registro = *pasta / "erros.txt";
    // The handle is inheritable so the child's standard error and output can be this file, since
    // Filho passes bInheritHandles only when it is given one.
    SECURITY_ATTRIBUTES herdavel{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Manipulador erros(CreateFileW(registro.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &herdavel, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value
    // checked.
    ASSERT_NE(erros.get(), INVALID_HANDLE_VALUE);
    Filho filho(L"\"" + launcher.wstring() + L"\"", {}, {}, erros.get());
    ASSERT_TRUE(filho.iniciado());
    const auto codigo = filho.esperar(60s);
    ASSERT_TRUE(codigo);
    EXPECT_NE(*codigo, 0u) << "aborted";
    std::string texto = ler(registro);
    if (texto.ends_with("\r\n")) // standard error is in text mode
        texto.erase(texto.size() - 2, 1);
    // The erase removes only the '\r' of a final "\r\n": "…again\r\n" becomes "…again\n", which is
    // what the expected text ends with.
    EXPECT_EQ(texto, "não foi possível iniciar o launcher: the Microsoft Edge WebView2 runtime is missing "
                     "(HRESULT 0x80070002): "
                     "install the WebView2 runtime and start the program again\n");
}
