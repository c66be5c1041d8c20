// The launcher's installer package under Wine, its switches and its WebView2 step: "/UPDATE", "/NS",
// shortcuts of an earlier installation retargeted, "/R" with "/ARGS", and the runtime missing (no network;
// a downloaded bootstrapper that Microsoft did not sign). The package is the build's twin of the real one
// (tests/CMakeLists.txt): the same script for 64-bit Windows, around a stand-in launcher that writes its
// arguments to "argumentos.json" beside itself, with its WebView2 address at https://localhost:9.
//
// Not run here: a running launcher that the Restart Manager cannot close. Wine's Restart Manager reports
// no process for a program that runs (RmGetList answers none) and RmShutdown ends nothing, so under Wine
// the package always finds the launcher free.
#include "apoio_pacote.hpp"
#include "native/apoio_portal.hpp"

#include <wincrypt.h>

namespace {

using namespace apoio_pacote;
using json = nlohmann::json;

const std::wstring mensagem_webview2 =
    L"Falha ao instalar WebView2! O programa não pode executar sem ele. Tente reiniciar o instalador.";

std::string utf8(const std::wstring& texto) {
    const auto u8 = fs::path(texto).u8string();
    return std::string(u8.begin(), u8.end());
}

// The shortcuts directly in a folder.
std::vector<fs::path> atalhos_em(const fs::path& pasta) {
    std::vector<fs::path> lista;
    std::error_code erro;
    for (const auto& entrada : fs::directory_iterator(pasta, erro))
        if (entrada.path().extension() == ".lnk")
            lista.push_back(entrada.path().filename());
    return lista;
}

// The test portal's certificate trusted by the current user for the length of a test, so that the
// package's own download (WinHTTP with the system's verification) accepts it. Wine adds it without asking;
// the store is closed after each change, which writes it where other processes read it.
class AutoridadeConfiavel {
public:
    AutoridadeConfiavel() {
        const std::string pem = ler(apoio::do_host(portal_teste::autoridade().string()));
        DWORD tamanho = 0;
        CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &tamanho, nullptr, nullptr);
        der_.resize(tamanho);
        if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der_.data(), &tamanho, nullptr,
                                  nullptr))
            return;
        HCERTSTORE loja = raizes();
        ok_ = loja && CertAddEncodedCertificateToStore(loja, X509_ASN_ENCODING, der_.data(), tamanho,
                                                       CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        if (loja)
            CertCloseStore(loja, 0);
    }
    ~AutoridadeConfiavel() {
        if (!ok_)
            return;
        HCERTSTORE loja = raizes();
        PCCERT_CONTEXT procurado =
            CertCreateCertificateContext(X509_ASN_ENCODING, der_.data(), static_cast<DWORD>(der_.size()));
        if (loja && procurado)
            if (PCCERT_CONTEXT achado = CertFindCertificateInStore(loja, X509_ASN_ENCODING, 0,
                                                                   CERT_FIND_EXISTING, procurado, nullptr))
                CertDeleteCertificateFromStore(achado); // also frees the found context
        if (procurado)
            CertFreeCertificateContext(procurado);
        if (loja)
            CertCloseStore(loja, 0);
    }
    AutoridadeConfiavel(const AutoridadeConfiavel&) = delete;
    AutoridadeConfiavel& operator=(const AutoridadeConfiavel&) = delete;
    bool ok() const { return ok_; }

private:
    static HCERTSTORE raizes() {
        return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    }
    std::vector<BYTE> der_;
    bool ok_ = false;
};

// The text of a control of another process.
std::wstring texto_de(HWND janela) {
    wchar_t texto[2048] = {};
    DWORD_PTR resultado = 0;
    SendMessageTimeoutW(janela, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(texto), SMTO_ABORTIFHUNG, 5000,
                        &resultado);
    return texto;
}

HWND controle(HWND janela, int id) {
    std::pair<int, HWND> busca{id, nullptr};
    EnumChildWindows(
        janela,
        [](HWND filho, LPARAM dados) -> BOOL {
            auto* b = reinterpret_cast<std::pair<int, HWND>*>(dados);
            if (GetDlgCtrlID(filho) != b->first)
                return TRUE;
            b->second = filho;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&busca));
    return busca.second;
}

// What the package shows when it stops with a message box: the box's text and the progress page's status
// line (the last detail line), read once the box is up.
struct Parada {
    std::wstring mensagem;
    std::wstring detalhe;
};

std::optional<Parada> aguardar_parada(DWORD processo) {
    for (int vez = 0; vez < 3000; ++vez) { // the limit is only a safety net against a hang
        std::pair<DWORD, std::vector<HWND>> busca{processo, {}};
        EnumWindows(
            [](HWND janela, LPARAM dados) -> BOOL {
                auto* b = reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(dados);
                DWORD dono = 0;
                GetWindowThreadProcessId(janela, &dono);
                if (dono == b->first && IsWindowVisible(janela))
                    b->second.push_back(janela);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&busca));
        HWND caixa = nullptr, instalador = nullptr;
        for (HWND janela : busca.second) {
            if (GetDlgItem(janela, 0xFFFF)) // a message box's text
                caixa = janela;
            else if (controle(janela, 1006)) // the progress page's status line
                instalador = janela;
        }
        if (caixa && instalador)
            return Parada{texto_de(GetDlgItem(caixa, 0xFFFF)), texto_de(controle(instalador, 1006))};
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

class PacoteOpcoes : public PastasDoPacote {
protected:
    fs::path pacote() const override {
        return do_build("tests/pacote-teste/Orvel-RP-Launcher_teste_x64-setup.exe");
    }
    fs::path exe() const { return pasta_padrao() / "orvel-rp-launcher.exe"; }
    std::optional<std::wstring> alvo(const fs::path& lnk) const {
        auto atalho = ler_atalho(lnk);
        return atalho ? std::optional(atalho->alvo) : std::nullopt;
    }
    static void sem_webview2() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate"); }

    void SetUp() override {
        fs::create_directories(*raiz / "tmp");
        PastasDoPacote::SetUp();
    }

    // Nothing of the launcher was installed.
    void nada_instalado() {
        EXPECT_FALSE(fs::exists(pasta_padrao()));
        EXPECT_FALSE(chave_existe(chave_desinstalar));
        EXPECT_FALSE(chave_existe(chave_produto));
        EXPECT_TRUE(atalhos_em(programas()).empty());
        EXPECT_TRUE(atalhos_em(desktop()).empty());
    }

    // The package's temporary folder, where the bootstrapper is downloaded.
    apoio::VariavelTemporaria temp{L"TEMP", (*raiz / "tmp").wstring()};
    apoio::VariavelTemporaria tmp{L"TMP", (*raiz / "tmp").wstring()};
};

TEST_F(PacoteOpcoes, AtualizacaoSemWebView2NemAtalhosNovosEMantemOsQueHa) {
    ASSERT_EQ(instalar(), 0u);
    ASSERT_TRUE(fs::exists(programas() / "Orvel-RP-Launcher.lnk"));
    fs::remove(programas() / "Orvel-RP-Launcher.lnk"); // the player deleted it
    sem_webview2();                                    // a WebView2 step would now fail: its address refuses

    EXPECT_EQ(instalar(L"/UPDATE"), 0u);
    EXPECT_TRUE(fs::exists(exe()));
    EXPECT_TRUE(atalhos_em(programas()).empty());
    EXPECT_EQ(atalhos_em(desktop()), std::vector<fs::path>{"Orvel-RP-Launcher.lnk"});
    EXPECT_EQ(alvo(desktop() / "Orvel-RP-Launcher.lnk"), exe().wstring());
}

TEST_F(PacoteOpcoes, SemAtalhosComNS) {
    EXPECT_EQ(instalar(L"/NS"), 0u);
    EXPECT_TRUE(fs::exists(exe()));
    EXPECT_EQ(texto_reg(chave_desinstalar, L"DisplayIcon"), L"\"" + exe().wstring() + L"\"");
    EXPECT_TRUE(atalhos_em(programas()).empty());
    EXPECT_TRUE(atalhos_em(desktop()).empty());
}

// An earlier installation whose executable had another name, with the player's shortcuts to it: each is
// pointed at the new executable, and no second shortcut is made beside it. Where no shortcut of the
// earlier installation was found, the usual one is made.
TEST_F(PacoteOpcoes, AtalhosDaInstalacaoAnteriorSaoRedirecionadosSemDuplicar) {
    struct Caso {
        const char* nome;
        bool no_menu;
    };
    for (const Caso& caso :
         {Caso{"no menu e na area de trabalho", true}, Caso{"so na area de trabalho", false}}) {
        SCOPED_TRACE(caso.nome);
        limpar_registro();
        for (const auto& pasta : {programas(), desktop(), pasta_padrao()}) {
            fs::remove_all(pasta);
            fs::create_directories(pasta);
        }
        const fs::path antigo = pasta_padrao() / "launcher-antigo.exe";
        std::ofstream(antigo) << "MZ";
        por_texto(chave_produto, nullptr, pasta_padrao().wstring());
        por_texto(chave_desinstalar, L"MainBinaryName", L"launcher-antigo.exe");
        const fs::path menu = programas() / "Orvel-RP-Launcher" / "Orvel-RP-Launcher.lnk";
        if (caso.no_menu) {
            fs::create_directories(menu.parent_path());
            apontar_atalho(menu, antigo);
        }
        apontar_atalho(desktop() / "Orvel-RP-Launcher.lnk", antigo);

        EXPECT_EQ(instalar(), 0u);
        EXPECT_FALSE(fs::exists(antigo)) << "the earlier executable is removed";
        EXPECT_EQ(atalhos_em(desktop()), std::vector<fs::path>{"Orvel-RP-Launcher.lnk"});
        EXPECT_EQ(alvo(desktop() / "Orvel-RP-Launcher.lnk"), exe().wstring());
        if (caso.no_menu) {
            EXPECT_EQ(alvo(menu), exe().wstring());
            EXPECT_TRUE(atalhos_em(programas()).empty()) << "no second Start-menu shortcut";
        } else {
            EXPECT_EQ(atalhos_em(programas()), std::vector<fs::path>{"Orvel-RP-Launcher.lnk"});
            EXPECT_EQ(alvo(programas() / "Orvel-RP-Launcher.lnk"), exe().wstring());
        }
    }
}

TEST_F(PacoteOpcoes, ReiniciaOLauncherComOsArgumentos) {
    EXPECT_EQ(instalar(L"/UPDATE /R /ARGS --depois-da-atualizacao \"com espaço\""), 0u);
    const fs::path registro = pasta_padrao() / "argumentos.json";
    ASSERT_TRUE(apoio::aguardar_arquivo(registro)) << "the launcher was not started";
    const auto visto = json::parse(ler(registro), nullptr, false);
    EXPECT_EQ(visto["argumentos"], json({"--depois-da-atualizacao", "com espaço"}));
}

TEST_F(PacoteOpcoes, WebView2AusenteSemRedeParaComCodigo2ENadaInstala) {
    sem_webview2();
    EXPECT_EQ(instalar(), 2u);
    nada_instalado();
    EXPECT_FALSE(fs::exists(*raiz / "tmp" / "MicrosoftEdgeWebview2Setup.exe"));

    // Passive, the same stop shows its detail line and then its message in a box. Under Wine the page then
    // stays on "Instalação Abortada" with every button disabled, so the test ends the package itself.
    {
        Processo passivo(L"\"" + pacote().wstring() + L"\" /P");
        auto parada = aguardar_parada(passivo.id());
        ASSERT_TRUE(parada) << "no message box";
        EXPECT_EQ(parada->mensagem, mensagem_webview2);
        EXPECT_TRUE(parada->detalhe.starts_with(L"Erro: Falha ao baixar WebView2 - "))
            << utf8(parada->detalhe);
        EXPECT_GT(parada->detalhe.size(), std::wstring(L"Erro: Falha ao baixar WebView2 - ").size())
            << "the download's error";
    }
    nada_instalado();
}

TEST_F(PacoteOpcoes, BootstrapperQueAMicrosoftNaoAssinouNuncaRoda) {
    sem_webview2();
    // The bootstrapper's address is fixed in the package: the test portal's proxy (Wine's WinHTTP takes
    // http_proxy from the environment) tunnels it to the portal, which serves a program without any
    // signature that would leave a mark if it ran.
    AutoridadeConfiavel confiavel;
    ASSERT_TRUE(confiavel.ok());
    apoio::VariavelTemporaria proxy{L"http_proxy", apoio::largo(portal_teste::endereco())};
    const fs::path marca = *raiz / "rodou";
    apoio::VariavelTemporaria marca_programa{L"ORVEL_TESTE_MARCA", marca.wstring()};
    portal_teste::rotas({{"/webview2/MicrosoftEdgeWebview2Setup.exe",
                          {{"arquivo", std::string(ORVEL_BIN) + "/programas/mostra_argumentos.exe"}}}});
    portal_teste::limpar_pedidos();

    EXPECT_EQ(instalar(), 2u);
    nada_instalado();
    EXPECT_FALSE(fs::exists(marca)) << "the unsigned program ran";
    EXPECT_FALSE(fs::exists(*raiz / "tmp" / "MicrosoftEdgeWebview2Setup.exe")) << "the download is removed";
    bool baixou = false;
    for (const auto& pedido : portal_teste::pedidos())
        baixou = baixou || (pedido["tls"] == true && pedido["caminho"].get<std::string>().ends_with(
                                                         "/webview2/MicrosoftEdgeWebview2Setup.exe"));
    EXPECT_TRUE(baixou) << "the bootstrapper was downloaded over https; requests: "
                        << json(portal_teste::pedidos()).dump();
}

} // namespace
