// The whole ArcaneMP install on the Windows code path, under Wine: `instalar_arcanemp` with the system's own
// services against the test portal over https (WinHTTP), the digest through BCrypt, the extraction by a
// real tar.exe (libarchive's bsdtar built for mingw) and the shortcut by a stand-in PowerShell, both placed
// under a temporary SystemRoot, and a stand-in client started at the end. The packages are made by the build
// (tests/fixtures/pacotes-arcanemp.cmake) around that stand-in client.
#include "apoio_win32.hpp"
#include "arcanemp/instalador.hpp"
#include "native/apoio_portal.hpp"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

void escrever(const fs::path& arquivo, const std::string& texto) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << texto;
}

std::string utf8(const fs::path& caminho) {
    const auto u8 = caminho.u8string();
    return std::string(u8.begin(), u8.end());
}

// A folder's tree as "relative path=content" lines (folders end in "/"); the client program only by name.
std::set<std::string> arvore(const fs::path& raiz) {
    std::set<std::string> itens;
    std::error_code erro;
    for (auto it = fs::recursive_directory_iterator(raiz, erro); it != fs::recursive_directory_iterator();
         it.increment(erro)) {
        const auto u8 = fs::relative(it->path(), raiz).generic_u8string();
        const std::string relativo(u8.begin(), u8.end());
        if (it->is_directory())
            itens.insert(relativo + "/");
        else if (it->path().filename() == "ArcaneMPLauncher.exe")
            itens.insert(relativo);
        else
            itens.insert(relativo + "=" + ler(it->path()));
    }
    return itens;
}

const std::set<std::string> cliente_1 = {"ArcaneMPLauncher.exe", "versao.txt=1.0.0", "so-na-1/",
                                         "so-na-1/velho.txt=da 1.0.0"};
const std::set<std::string> cliente_2 = {"ArcaneMPLauncher.exe", "versao.txt=2.0.0", "dados/",
                                         "dados/mapa.bin=mapa da 2.0.0"};

// A package made by the build, with its size and digest.
struct Pacote : portal_teste::PacoteArcanemp {
    std::string unix; // the path the test portal serves it from
    fs::path local;   // the same file as Wine sees it
};

Pacote pacote(const std::string& versao) {
    Pacote p;
    p.versao = versao;
    p.unix = std::string(ORVEL_BIN) + "/pacotes-arcanemp/" + p.nome();
    p.local = apoio::do_host(p.unix);
    std::error_code erro;
    p.tamanho = fs::file_size(p.local, erro);
    p.sha256 = ler(apoio::do_host(p.unix + ".sha256"));
    return p;
}

// Waits until no process runs the program at `programa`; the limit is only a safety net against a hang.
bool aguardar_fim(const fs::path& programa) {
    for (int vez = 0; vez < 1500; ++vez) {
        bool rodando = false;
        HANDLE foto = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entrada{};
        entrada.dwSize = sizeof(entrada);
        for (BOOL ok = Process32FirstW(foto, &entrada); ok && !rodando; ok = Process32NextW(foto, &entrada)) {
            HANDLE processo = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entrada.th32ProcessID);
            if (!processo)
                continue;
            wchar_t imagem[MAX_PATH * 4];
            DWORD tamanho = MAX_PATH * 4;
            std::error_code erro;
            rodando = QueryFullProcessImageNameW(processo, 0, imagem, &tamanho) &&
                      fs::equivalent(fs::path(std::wstring(imagem, tamanho)), programa, erro);
            CloseHandle(processo);
        }
        CloseHandle(foto);
        if (!rodando)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// What the stand-in client wrote when it started: its program, its current folder, its "versao.txt".
struct Inicio {
    fs::path programa;
    fs::path pasta;
    std::string versao;
};

class InstalacaoWindows : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path tar = apoio::pasta_programas() / "tar.exe";
        ASSERT_TRUE(fs::exists(tar)) << tar << ": scripts/bibliotecas-mingw builds it (bsdtar for mingw)";
        fs::create_directories(sistema32());
        fs::copy_file(tar, sistema32() / "tar.exe");
        fs::create_directories(pasta_powershell());
        fs::copy_file(apoio::pasta_programas() / "powershell_falso.exe",
                      pasta_powershell() / "powershell.exe");

        servicos = instalador::servicos_do_sistema();
        servicos.portal_url = portal_teste::endereco_tls();
        servicos.criar_cliente = [](sistema::OpcoesHttp opcoes) {
            opcoes.autoridades = apoio::do_host(portal_teste::autoridade().string());
            return sistema::criar_cliente_http(std::move(opcoes));
        };
        portal_teste::roteiro(json::object());
        portal_teste::limpar_pedidos();
    }

    void TearDown() override { escrever(*raiz / "pode-sair", ""); }

    fs::path sistema32() const { return *raiz / "Windows" / "System32"; }
    fs::path pasta_powershell() const { return sistema32() / "WindowsPowerShell" / "v1.0"; }
    fs::path dados() const { return *raiz / "local" / "OrvelRP"; }
    fs::path cliente() const { return dados() / "ArcaneMP"; }
    fs::path parcial(const Pacote& p) const { return dados() / "baixando" / (p.nome() + ".part"); }

    void publicar(const Pacote& p, json extras_pacote = json::object(), json manifesto = nullptr) {
        json rota = {{"arquivo", p.unix}};
        rota.update(extras_pacote);
        portal_teste::rotas(
            {{"/launcher/arcanemp.json", {{"json", manifesto.is_null() ? p.manifesto() : manifesto}}},
             {p.url(), rota}});
    }

    std::string instalar() { return instalador::instalar_arcanemp(servicos, estado); }

    // The start the stand-in client reported, once; nothing when it did not start.
    std::optional<Inicio> inicio_do_cliente() {
        const fs::path registro = *raiz / "cliente.txt";
        if (!apoio::aguardar_arquivo(registro))
            return std::nullopt;
        std::istringstream linhas(ler(registro));
        std::string programa, pasta, versao;
        std::getline(linhas, programa);
        std::getline(linhas, pasta);
        std::getline(linhas, versao);
        fs::remove(registro);
        auto caminho = [](const std::string& texto) {
            return fs::path(std::u8string(texto.begin(), texto.end()));
        };
        return Inicio{caminho(programa), caminho(pasta), versao};
    }

    apoio::PastaTemporaria raiz{"orvel-instalacao"};
    apoio::VariavelTemporaria system_root{L"SystemRoot", (*raiz / "Windows").wstring()};
    apoio::VariavelTemporaria local_app_data{L"LOCALAPPDATA", (*raiz / "local").wstring()};
    apoio::VariavelTemporaria registro_cliente{L"ORVEL_CLIENTE_REGISTRO", (*raiz / "cliente.txt").wstring()};
    apoio::VariavelTemporaria espera_cliente{L"ORVEL_CLIENTE_ESPERA", std::nullopt};
    instalador::Servicos servicos;
    instalador::Progresso estado;
};

TEST_F(InstalacaoWindows, PrimeiraInstalacaoAbreOCliente) {
    const auto p = pacote("1.0.0");
    publicar(p);
    EXPECT_EQ(instalar(), "aberto");
    EXPECT_EQ(estado.copiar().fase, "");

    // Exactly the entries below "client", in place; nothing of the work left.
    EXPECT_EQ(arvore(cliente()), cliente_1);
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.novo"));
    EXPECT_FALSE(fs::exists(parcial(p)));
    EXPECT_TRUE(fs::is_empty(dados() / "baixando"));

    // The client was started from its folder.
    const fs::path programa = cliente() / "ArcaneMPLauncher.exe";
    auto inicio = inicio_do_cliente();
    ASSERT_TRUE(inicio) << "the stand-in client did not start";
    EXPECT_TRUE(fs::equivalent(inicio->programa, programa)) << inicio->programa;
    EXPECT_TRUE(fs::equivalent(inicio->pasta, cliente())) << inicio->pasta;
    EXPECT_EQ(inicio->versao, "1.0.0");

    // The shortcut: PowerShell ran with the client program in its environment, and the marker was written.
    const auto chamada = json::parse(ler(pasta_powershell() / "chamada.json"), nullptr, false);
    ASSERT_TRUE(chamada.is_object());
    EXPECT_EQ(chamada["argumentos"].size(), 6u);
    EXPECT_EQ(chamada["ORVEL_ATALHO_ALVO"], utf8(programa));
    EXPECT_EQ(chamada["ORVEL_ATALHO_NOME"], "ArcaneMP.lnk");
    EXPECT_EQ(ler(dados() / "atalho-arcanemp"), "1");

    // Over https: the manifest, then the whole package, with the launcher's agent.
    const auto pedidos = portal_teste::pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0]["caminho"], "/launcher/arcanemp.json");
    EXPECT_EQ(pedidos[1]["caminho"], p.url());
    for (const auto& pedido : pedidos) {
        EXPECT_TRUE(pedido["tls"].get<bool>());
        EXPECT_EQ(pedido["cabecalhos"]["user-agent"], "OrvelRP-Launcher");
        EXPECT_FALSE(pedido["cabecalhos"].contains("range"));
    }
}

TEST_F(InstalacaoWindows, DownloadCortadoRetomaComRangeSemBaixarDeNovo) {
    const auto p = pacote("2.0.0");
    const std::uint64_t corte = p.tamanho / 2;
    publicar(p, {{"cortarApos", corte}});
    EXPECT_EQ(instalar(), "erro_rede");
    ASSERT_TRUE(fs::exists(parcial(p)));
    EXPECT_EQ(fs::file_size(parcial(p)), corte);
    EXPECT_FALSE(fs::exists(cliente()));

    // The second request asks for the bytes after the ones the first answer delivered, and no others.
    portal_teste::limpar_pedidos();
    publicar(p);
    EXPECT_EQ(instalar(), "aberto");
    const auto pedidos = portal_teste::pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[1]["caminho"], p.url());
    EXPECT_EQ(pedidos[1]["cabecalhos"]["range"], "bytes=" + std::to_string(corte) + "-");
    EXPECT_EQ(arvore(cliente()), cliente_2);
    EXPECT_FALSE(fs::exists(parcial(p)));
    ASSERT_TRUE(inicio_do_cliente());
}

TEST_F(InstalacaoWindows, ResumoErradoApagaOParcialENaoExtrai) {
    const auto p = pacote("1.0.0");
    auto manifesto = p.manifesto();
    manifesto["sha256"] = pacote("2.0.0").sha256; // well formed, but another package's
    publicar(p, json::object(), manifesto);
    EXPECT_EQ(instalar(), "erro_conferencia");
    EXPECT_FALSE(fs::exists(parcial(p)));
    EXPECT_FALSE(fs::exists(cliente()));
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.novo"));
    EXPECT_FALSE(fs::exists(pasta_powershell() / "chamada.json"));
    EXPECT_FALSE(fs::exists(*raiz / "cliente.txt"));
}

// Each package holds the client plus an entry that leads out of the staging folder: "..", Windows
// separators with "..", or a link to a folder far above with an entry below it.
TEST_F(InstalacaoWindows, EntradasQueSobemSaoRecusadas) {
    const fs::path temporaria = fs::temp_directory_path();
    for (const char* versao : {"6.6.1", "6.6.2", "6.6.3"}) {
        SCOPED_TRACE(versao);
        fs::remove_all(dados());
        escrever(cliente() / "ArcaneMPLauncher.exe", "antigo");
        const auto p = pacote(versao);
        publicar(p);
        EXPECT_EQ(instalar(), "erro_extrair");
        EXPECT_EQ(arvore(cliente()), std::set<std::string>{"ArcaneMPLauncher.exe"});
        EXPECT_TRUE(ler(cliente() / "ArcaneMPLauncher.exe") == "antigo");
        EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.novo"));
        EXPECT_EQ(fs::file_size(parcial(p)), p.tamanho) << "complete, kept";
        EXPECT_FALSE(fs::exists(*raiz / "cliente.txt"));

        // Nothing written anywhere the entries point: below the test's folder, beside it, or at a root.
        std::error_code erro;
        for (auto it = fs::recursive_directory_iterator(*raiz, erro);
             it != fs::recursive_directory_iterator(); it.increment(erro))
            EXPECT_FALSE(it->path().filename().string().starts_with("orvel-fora-")) << it->path();
        for (const char* nome : {"orvel-fora-pontos.txt", "orvel-fora-barra.txt", "orvel-fora-elo.txt"})
            for (const fs::path& pasta :
                 {temporaria, (*raiz).parent_path(), fs::path("C:\\"), fs::path("Z:\\")})
                EXPECT_FALSE(fs::exists(pasta / nome)) << pasta / nome;
    }
}

TEST_F(InstalacaoWindows, SegundaInstalacaoTrocaOCliente) {
    publicar(pacote("1.0.0"));
    ASSERT_EQ(instalar(), "aberto");
    ASSERT_TRUE(inicio_do_cliente());
    escrever(dados() / "atalho-arcanemp", "velho");

    const auto p2 = pacote("2.0.0");
    publicar(p2);
    EXPECT_EQ(instalar(), "aberto");
    EXPECT_EQ(arvore(cliente()), cliente_2) << "nothing of the first client is left";
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.novo"));
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.antigo"));
    auto inicio = inicio_do_cliente();
    ASSERT_TRUE(inicio);
    EXPECT_EQ(inicio->versao, "2.0.0");
    EXPECT_EQ(ler(dados() / "atalho-arcanemp"), "1") << "every install makes the shortcut again";
}

// Windows and Wine alike refuse to rename a folder while a program started from it runs: the install
// cannot replace a running client, and leaves it whole.
TEST_F(InstalacaoWindows, ClienteAbertoNaoESubstituido) {
    apoio::VariavelTemporaria esperar{L"ORVEL_CLIENTE_ESPERA", (*raiz / "pode-sair").wstring()};
    publicar(pacote("1.0.0"));
    ASSERT_EQ(instalar(), "aberto");
    ASSERT_TRUE(inicio_do_cliente()); // and it keeps running

    const auto p2 = pacote("2.0.0");
    publicar(p2);
    EXPECT_EQ(instalar(), "erro_extrair");
    EXPECT_EQ(arvore(cliente()), cliente_1);
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.novo"));
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.antigo"));
    EXPECT_EQ(fs::file_size(parcial(p2)), p2.tamanho) << "complete, kept";
    EXPECT_FALSE(fs::exists(*raiz / "cliente.txt")) << "no client started";

    // Once the client has ended, the next install replaces it.
    escrever(*raiz / "pode-sair", "");
    ASSERT_TRUE(aguardar_fim(cliente() / "ArcaneMPLauncher.exe"));
    EXPECT_EQ(instalar(), "aberto");
    EXPECT_EQ(arvore(cliente()), cliente_2);
    auto inicio = inicio_do_cliente();
    ASSERT_TRUE(inicio);
    EXPECT_EQ(inicio->versao, "2.0.0");
}

TEST_F(InstalacaoWindows, PowerShellQueFalhaNaoDeixaMarcadorNemMudaAPalavra) {
    escrever(pasta_powershell() / "codigo", "1");
    publicar(pacote("1.0.0"));
    EXPECT_EQ(instalar(), "aberto");
    EXPECT_TRUE(fs::exists(pasta_powershell() / "chamada.json")) << "PowerShell ran";
    EXPECT_FALSE(fs::exists(dados() / "atalho-arcanemp"));
    EXPECT_EQ(arvore(cliente()), cliente_1);
    ASSERT_TRUE(inicio_do_cliente());
}

} // namespace
