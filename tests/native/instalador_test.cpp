// The ArcaneMP installation against the test portal: manifest reader and checks, resumable download,
// digest check, extraction with bsdtar into the staging folder and the swap into place.
#include "apoio_portal.hpp"
#include "arcanemp/instalador.hpp"
#include "comandos.hpp"
#include "falsos_plataforma.hpp"
#include "sistema/arquivos.hpp"
#include "sistema/processos.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using instalador::Estado;
using instalador::Manifesto;
using json = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Small tools.

using falsos::ler;

// The same seed always gives the same bytes; each byte is the low eight bits of one mt19937 draw.
std::string aleatorio(std::size_t tamanho, unsigned semente) {
    std::mt19937 gerador(semente);
    std::string texto(tamanho, '\0');
    for (auto& c : texto)
        c = static_cast<char>(gerador());
    return texto;
}

// Runs a real program; a start failure fails the test and returns a default Saida.
sistema::Saida executar(const fs::path& programa, std::vector<std::string> argumentos,
                        std::optional<fs::path> pasta = std::nullopt) {
    sistema::Execucao e;
    e.programa = programa;
    e.argumentos = std::move(argumentos);
    e.pasta = std::move(pasta);
    auto saida = sistema::processos_do_sistema().executar(e);
    EXPECT_TRUE(saida.ok());
    return saida ? *saida : sistema::Saida{};
}

// The digest as sha256sum computes it, independently of the code under test.
std::string sha256sum(const fs::path& arquivo) {
    auto saida = executar("/usr/bin/sha256sum", {arquivo.string()});
    // sha256sum prints the 64-character hex digest first, then the file name.
    return saida.saida.substr(0, 64);
}

// Every path below `raiz` whose file name starts with `prefixo`.
std::vector<fs::path> achar(const fs::path& raiz, const std::string& prefixo) {
    std::vector<fs::path> achados;
    std::error_code erro;
    // The error_code overloads end the walk quietly when `raiz` is missing or a folder cannot be
    // read.
    for (auto it = fs::recursive_directory_iterator(raiz, erro); it != fs::recursive_directory_iterator();
         it.increment(erro))
        if (it->path().filename().string().starts_with(prefixo))
            achados.push_back(it->path());
    return achados;
}

// A folder's tree as "relative path=content" lines (folders end in "/").
std::set<std::string> arvore(const fs::path& raiz) {
    // A set, so the comparison ignores the order of the walk.
    std::set<std::string> itens;
    for (const auto& entrada : fs::recursive_directory_iterator(raiz)) {
        auto relativo = fs::relative(entrada.path(), raiz).generic_string();
        // is_directory follows links while the iterator does not enter linked folders, so a link
        // to a folder appears as "name/" with none of its contents.
        if (entrada.is_directory())
            itens.insert(relativo + "/");
        else
            itens.insert(relativo + "=" + ler(entrada.path()));
    }
    return itens;
}

// A zip package made at test time with bsdtar (the same program Windows ships as tar.exe).
struct Pacote : portal_teste::PacoteArcanemp {
    // Where the zip was written locally; the other fields come from the base and are filled in by
    // `fazer_pacote`.
    fs::path arquivo;
};

// `arquivos`: relative path below the package's top folder -> content. `extras`: more bsdtar arguments
// placed before the names (to rename entries with -s, or -P).
Pacote fazer_pacote(const falsos::PastaTemporaria& tmp, const std::string& versao,
                    const std::map<std::string, std::string>& arquivos, std::vector<std::string> extras = {},
                    std::vector<std::string> mais_nomes = {}) {
    Pacote p;
    p.versao = versao;
    const std::string topo = "ArcaneMP-" + versao;
    // The source folder's name holds the version and the file count, and is cleared first in case
    // an earlier call used the same name.
    const fs::path fonte = tmp / ("fonte-" + versao + "-" + std::to_string(arquivos.size()));
    fs::remove_all(fonte);
    for (const auto& [relativo, conteudo] : arquivos)
        tmp.arquivo(fs::relative(fonte, tmp.caminho()) / topo / relativo, conteudo);
    // Makes the top folder exist even when `arquivos` is empty.
    fs::create_directories(fonte / topo);
    // A random folder for each package, so two packages of the same version do not overwrite each
    // other.
    p.arquivo = tmp / ("pacotes-" + std::to_string(std::random_device{}())) / p.nome();
    fs::create_directories(p.arquivo.parent_path());
    // "-a" picks the archive format from the file name's suffix.
    std::vector<std::string> argumentos = {"-a", "-cf", p.arquivo.string()};
    argumentos.insert(argumentos.end(), extras.begin(), extras.end());
    argumentos.push_back(topo);
    argumentos.insert(argumentos.end(), mais_nomes.begin(), mais_nomes.end());
    // Run from the source folder so that entry names start with the top folder.
    auto saida = executar("/usr/bin/bsdtar", argumentos, fonte);
    EXPECT_EQ(saida.codigo, 0) << saida.erros;
    // Size and digest are measured from the file as made, so the manifest matches it exactly.
    p.tamanho = fs::file_size(p.arquivo);
    p.sha256 = sha256sum(p.arquivo);
    return p;
}

// A well-formed package: the program and a sub-folder with a file below "client", and entries beside it
// that must not be extracted.
std::map<std::string, std::string> conteudo_normal(const std::string& programa = "programa novo") {
    // Only the first two sit below <top>/client; LEIA-ME.txt beside it and outros/client deeper
    // down must not be extracted.
    return {{"client/ArcaneMPLauncher.exe", programa},
            {"client/dados/mapa.bin", "mapa"},
            {"LEIA-ME.txt", "fora do cliente"},
            {"outros/client/x.txt", "outro client"}};
}

// The installed tree for `conteudo_normal`: the entries below "client" with that prefix removed.
const std::set<std::string> cliente_normal = {"ArcaneMPLauncher.exe=programa novo", "dados/",
                                              "dados/mapa.bin=mapa"};

// ---------------------------------------------------------------------------------------------
// The install with the real platform services, a fake environment and recorded shortcut and start steps.

class Instalacao : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the data folder tmp/local/OrvelRP, as `dados()` assumes.
        ambiente.valores["LOCALAPPDATA"] = (tmp / "local").string();
        servicos.portal_url = portal_teste::endereco();
        servicos.criar_cliente = [this](sistema::OpcoesHttp opcoes) {
            {
                std::lock_guard trava(mutex);
                // Stored before the read time-out is shortened below, so `opcoes_vistas` holds the
                // options the installer asked for.
                opcoes_vistas = opcoes;
            }
            opcoes.leitura = 2s; // a stalled test body gives up sooner
            return sistema::criar_cliente_http(std::move(opcoes));
        };
        servicos.ambiente = &ambiente;
        servicos.processos = &sistema::processos_do_sistema();
        servicos.arquivos = &sistema::arquivos_do_sistema();
        servicos.tarefas = &sistema::Tarefas::global();
        servicos.atalho_apos_instalar = [this](const fs::path& programa) {
            std::lock_guard trava(mutex);
            atalhos.push_back(programa);
            // The phase the record shows while the shortcut is made; the same is done for opening.
            fases_no_atalho.push_back(estado.copiar().fase);
            return true;
        };
        servicos.abrir_programa = [this](const fs::path& programa) {
            std::lock_guard trava(mutex);
            abertos.push_back(programa);
            fases_ao_abrir.push_back(estado.copiar().fase);
            // Lets a test make the client's start fail.
            return abrir_responde;
        };
        // An empty script leaves the portal with no routes set, and the request log is cleared, so
        // each test starts from the same portal.
        portal_teste::roteiro(json::object());
        portal_teste::limpar_pedidos();
    }

    fs::path dados() const { return tmp / "local" / "OrvelRP"; }
    // A partial download lives in dados/baixando as the package's name plus ".part".
    fs::path parcial(const Pacote& p) const { return dados() / "baixando" / (p.nome() + ".part"); }

    void publicar(const Pacote& p, json extras_pacote = json::object(),
                  json extras_manifesto = json::object()) {
        // The package route serves the made zip; `update` lets extras add or replace keys such as
        // "cortarApos" or "atrasoMs".
        json rota_pacote = {{"arquivo", portal_teste::caminho_portal(p.arquivo)}};
        rota_pacote.update(extras_pacote);
        json rota_manifesto = {{"json", p.manifesto()}};
        rota_manifesto.update(extras_manifesto);
        portal_teste::rotas({{"/launcher/arcanemp.json", rota_manifesto}, {p.url(), rota_pacote}});
    }

    // An existing install with a sub-folder, compared against `arvore_antiga` to show a failed
    // install left it untouched.
    void cliente_antigo() {
        tmp.arquivo("local/OrvelRP/ArcaneMP/ArcaneMPLauncher.exe", "programa velho");
        tmp.arquivo("local/OrvelRP/ArcaneMP/velho/config.ini", "x=1");
    }
    const std::set<std::string> arvore_antiga = {"ArcaneMPLauncher.exe=programa velho", "velho/",
                                                 "velho/config.ini=x=1"};

    std::string instalar() { return instalador::instalar_arcanemp(servicos, estado); }

    falsos::PastaTemporaria tmp;
    falsos::Ambiente ambiente;
    instalador::Servicos servicos;
    instalador::Progresso estado;
    // Taken by the recording callbacks around the vectors and `opcoes_vistas` they fill.
    std::mutex mutex;
    std::optional<sistema::OpcoesHttp> opcoes_vistas;
    std::vector<fs::path> atalhos, abertos;
    std::vector<std::string> fases_no_atalho, fases_ao_abrir;
    bool abrir_responde = true;
};

// The record at rest: no phase and both counts zero.
bool ocioso(const Estado& e) {
    return e.fase.empty() && e.baixado == 0 && e.total == 0;
}

// ---------------------------------------------------------------------------------------------

TEST(LerManifesto, FormasAceitas) {
    const std::string h(64, 'a');
    // The same five values appear as an object here and as a list in the order versao, arquivo,
    // tamanho, sha256, url in `lista`.
    const std::string base = R"("versao":"1.2.3","arquivo":"ArcaneMP-1.2.3.zip","tamanho":10,"sha256":")" +
                             h + R"(","url":"/launcher/arcanemp/ArcaneMP-1.2.3.zip")";
    const std::string lista =
        R"(["1.2.3","ArcaneMP-1.2.3.zip",10,")" + h + R"(","/launcher/arcanemp/ArcaneMP-1.2.3.zip"])";
    for (const std::string& texto : std::vector<std::string>{
             "{" + base + "}", " \t\r\n{" + base + "} \n\r\t", lista,
             "{" + base + R"(,"notas":{"a":[1,2,{"b":null}]},"extra":[true,false],"n":-1.5e3,"s":"x"})",
             R"({"extra":1,)" + base + R"(,"extra":2})", // an unknown key twice is skipped like any other
             "{" + base + R"(,"z":)" + std::string(60, '[') + std::string(60, ']') + "}",
             // escapes are decoded before the checks
             R"({"versao":"1.2.3","arquivo":"\u0041rcaneMP-1.2.3.zip","tamanho":10,"sha256":")" + h +
                 R"(","url":"\/launcher\/arcanemp\/ArcaneMP-1.2.3.zip"})"}) {
        SCOPED_TRACE(texto.substr(0, 120));
        auto m = instalador::ler_manifesto(texto);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->versao, "1.2.3");
        EXPECT_EQ(m->arquivo, "ArcaneMP-1.2.3.zip");
        EXPECT_EQ(m->tamanho, 10u);
        EXPECT_EQ(m->sha256, h);
        EXPECT_EQ(m->url, "/launcher/arcanemp/ArcaneMP-1.2.3.zip");
        // Each form that is read also passes the checks that follow.
        EXPECT_TRUE(instalador::manifesto_valido(*m));
    }
}

TEST(LerManifesto, DocumentosRecusados) {
    const std::string h(64, 'a');
    const std::string v = R"("versao":"1.2.3")", a = R"("arquivo":"ArcaneMP-1.2.3.zip")",
                      t = R"("tamanho":10)", s = R"("sha256":")" + h + "\"",
                      u = R"("url":"/launcher/arcanemp/ArcaneMP-1.2.3.zip")";
    const std::string completo = v + "," + a + "," + t + "," + s + "," + u;
    const std::string vl = R"("1.2.3")", al = R"("ArcaneMP-1.2.3.zip")", tl = "10", sl = "\"" + h + "\"",
                      ul = R"("/launcher/arcanemp/ArcaneMP-1.2.3.zip")";
    // Refused: empty or blank text, non-container values, a known key twice, a missing key, text
    // after the value, a byte-order mark, a trailing comma, a list of the wrong length or order, a
    // container in the list, and a size that is not a plain non-negative integer fitting in 64
    // bits (18446744073709551616 is one past the largest).
    for (const std::string& texto : std::vector<std::string>{
             "",
             "   ",
             "null",
             "\"texto\"",
             "10",
             "{" + completo + "," + v + "}",                               // versao twice
             "{" + v + "," + a + "," + t + "," + s + "}",                  // no url
             "{" + completo + "} x",                                       // something after the value
             "{" + completo + "}{}",                                       //
             "\xEF\xBB\xBF{" + completo + "}",                             // a byte-order mark
             "{" + completo + ",}",                                        // not JSON
             "[" + vl + "," + al + "," + tl + "," + sl + "," + ul + ",1]", // six elements
             "[" + vl + "," + al + "," + tl + "," + sl + "]",              // four
             "[" + vl + "," + al + "," + sl + "," + tl + "," + ul + "]",   // tamanho and sha256 swapped
             "[" + vl + "," + al + ",[10]," + sl + "," + ul + "]",         // a container in the list
             R"({"versao":1.2,)" + a + "," + t + "," + s + "," + u + "}",  // wrong types
             "{" + v + "," + a + R"(,"tamanho":"10",)" + s + "," + u + "}",
             "{" + v + "," + a + R"(,"tamanho":-5,)" + s + "," + u + "}",
             "{" + v + "," + a + R"(,"tamanho":1.5,)" + s + "," + u + "}",
             "{" + v + "," + a + R"(,"tamanho":1e6,)" + s + "," + u + "}",
             "{" + v + "," + a + R"(,"tamanho":10.0,)" + s + "," + u + "}",
             "{" + v + "," + a + R"(,"tamanho":18446744073709551616,)" + s + "," + u + "}",
             "{" + v + "," + a + R"(,"tamanho":null,)" + s + "," + u + "}",
             "{" + v + R"(,"arquivo":{"x":1},)" + t + "," + s + "," + u + "}",
             // nesting far deeper than any manifest needs, below an unknown key
             "{" + completo + R"(,"z":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
             "{" + completo + R"(,"z":)" + std::string(100'000, '['),
         }) {
        SCOPED_TRACE(texto.substr(0, 120));
        EXPECT_FALSE(instalador::ler_manifesto(texto).has_value());
    }
}

// A version is three dot-separated groups of ASCII digits with leading zeros allowed; the cases
// accept six digits in a group and refuse seven, spaces, a full-width digit and a sign.
TEST(ManifestoValido, ConferenciasNaOrdem) {
    auto manifesto = [](std::string versao) {
        Manifesto m;
        m.versao = versao;
        m.arquivo = "ArcaneMP-" + versao + ".zip";
        m.url = "/launcher/arcanemp/" + m.arquivo;
        m.tamanho = 1;
        m.sha256 = std::string(64, '0');
        return m;
    };
    for (const char* versao : {"0.0.0", "007.01.000", "999999.999999.999999", "1.2.3"}) {
        SCOPED_TRACE(versao);
        EXPECT_TRUE(instalador::manifesto_valido(manifesto(versao)));
    }
    for (const char* versao : {"1.2", "1.2.3.4", "1.2.a", "1.2.", ".1.2", "1..2", "1234567.1.1", "1.2.3 ", "",
                               "１.2.3", "-1.2.3"}) {
        SCOPED_TRACE(versao);
        EXPECT_FALSE(instalador::manifesto_valido(manifesto(versao)));
    }
    // Each defect starts from a valid manifest: the file name must match "ArcaneMP-<versao>.zip"
    // in case and carry no folder, the url must be a path without a query and not "//" to another
    // host, the size above 0, the digest 64 lower-case hex digits.
    std::vector<std::pair<std::string, std::function<void(Manifesto&)>>> defeitos = {
        {"arquivo em minusculas",
         [](Manifesto& m) {
             m.arquivo = "arcanemp-1.2.3.zip";
         }},
        {"arquivo com caminho",
         [](Manifesto& m) {
             m.arquivo = "../ArcaneMP-1.2.3.zip";
         }},
        {"url com consulta",
         [](Manifesto& m) {
             m.url += "?x=1";
         }},
        {"url de outro host",
         [](Manifesto& m) {
             m.url = "//outro/launcher/arcanemp/ArcaneMP-1.2.3.zip";
         }},
        {"tamanho 0",
         [](Manifesto& m) {
             m.tamanho = 0;
         }},
        {"sha256 maiusculo",
         [](Manifesto& m) {
             m.sha256 = std::string(64, 'A');
         }},
        {"sha256 curto",
         [](Manifesto& m) {
             m.sha256 = std::string(63, 'a');
         }},
        {"sha256 longo",
         [](Manifesto& m) {
             m.sha256 = std::string(65, 'a');
         }},
        {"sha256 com g",
         [](Manifesto& m) {
             m.sha256 = std::string(63, 'a') + "g";
         }},
    };
    for (auto& [nome, estragar] : defeitos) {
        SCOPED_TRACE(nome);
        auto m = manifesto("1.2.3");
        estragar(m);
        EXPECT_FALSE(instalador::manifesto_valido(m));
    }
}

// Every trailing ".zip" is removed, e.g. "ArcaneMP-1.2.3.zip.zip" loses both, and "/client" is
// appended; a name without one is used as it is.
TEST(MembroCliente, TiraOsFinaisZip) {
    EXPECT_EQ(instalador::membro_cliente("ArcaneMP-1.2.3.zip"), "ArcaneMP-1.2.3/client");
    EXPECT_EQ(instalador::membro_cliente("ArcaneMP-1.2.3.zip.zip"), "ArcaneMP-1.2.3/client");
    EXPECT_EQ(instalador::membro_cliente("ArcaneMP-1.2.3"), "ArcaneMP-1.2.3/client");
}

// Unset and empty LOCALAPPDATA both give no data folder; otherwise it is <LOCALAPPDATA>/OrvelRP.
TEST(PastaDados, DoLocalAppData) {
    falsos::Ambiente ambiente;
    EXPECT_FALSE(instalador::pasta_dados(ambiente).has_value());
    ambiente.valores["LOCALAPPDATA"] = "";
    EXPECT_FALSE(instalador::pasta_dados(ambiente).has_value());
    ambiente.valores["LOCALAPPDATA"] = "/home/x/AppData/Local";
    EXPECT_EQ(instalador::pasta_dados(ambiente), fs::path("/home/x/AppData/Local/OrvelRP"));
}

// ---------------------------------------------------------------------------------------------

TEST_F(Instalacao, CompletaComAsFasesEmOrdem) {
    // Large enough that hashing and extraction last a good many milliseconds even on a busy machine, so the
    // poller sees every phase; stored, so that making it is quick.
    const std::string grande = aleatorio(48 << 20, 7);
    auto pacote = fazer_pacote(tmp, "1.4.0",
                               [&] {
                                   auto c = conteudo_normal();
                                   c["client/grande.bin"] = grande;
                                   return c;
                               }(),
                               {"--options", "zip:compression=store"});
    // The 200 ms delay on the manifest keeps "preparando" visible to the poller.
    publicar(pacote, json::object(), {{"atrasoMs", 200}});
    cliente_antigo();
    // A staging folder left by a cut install, which must be gone after this one.
    tmp.arquivo("local/OrvelRP/ArcaneMP.novo/resto.txt", "de uma instalação cortada");
    // A partial file of another version, which must survive.
    tmp.arquivo("local/OrvelRP/baixando/ArcaneMP-1.3.9.zip.part", "de outra versão");

    std::atomic<bool> parar{false};
    std::vector<std::string> fases;
    bool baixado_passou_total = false;
    // Samples the record every 100 µs, appending each new phase and noting any moment the download
    // count passed the total; `fases` is read here only after the join.
    std::thread vigia([&] {
        while (!parar) {
            auto e = estado.copiar();
            if (e.fase == "baixando" && e.baixado > e.total)
                baixado_passou_total = true;
            if (fases.empty() || fases.back() != e.fase)
                fases.push_back(e.fase);
            std::this_thread::sleep_for(100us);
        }
    });
    // The phase "abrindo" lasts while the client starts: long enough for the poller here.
    servicos.abrir_programa = [this, base = servicos.abrir_programa](const fs::path& programa) {
        bool r = base(programa);
        std::this_thread::sleep_for(100ms);
        return r;
    };
    EXPECT_EQ(instalar(), "aberto");
    parar = true;
    vigia.join();

    // Samples taken before the request was accepted or after the record went idle again are left out here;
    // the idle record is checked below.
    if (!fases.empty() && fases.front().empty())
        fases.erase(fases.begin());
    if (!fases.empty() && fases.back().empty())
        fases.pop_back();
    EXPECT_EQ(fases,
              (std::vector<std::string>{"preparando", "baixando", "conferindo", "extraindo", "abrindo"}));
    EXPECT_FALSE(baixado_passou_total);
    EXPECT_TRUE(ocioso(estado.copiar()));

    // Exactly the entries below "client"; the stray staging file and the old client are gone.
    auto esperado = cliente_normal;
    esperado.insert("grande.bin=" + grande);
    EXPECT_EQ(arvore(dados() / "ArcaneMP"), esperado);
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.novo"));
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.antigo"));
    EXPECT_FALSE(fs::exists(parcial(pacote)));
    EXPECT_TRUE(fs::exists(dados() / "baixando" / "ArcaneMP-1.3.9.zip.part"));

    const fs::path programa = dados() / "ArcaneMP" / "ArcaneMPLauncher.exe";
    EXPECT_EQ(atalhos, std::vector<fs::path>{programa});
    // The shortcut is made during extraction, before the client opens in "abrindo".
    EXPECT_EQ(fases_no_atalho, std::vector<std::string>{"extraindo"});
    EXPECT_EQ(abertos, std::vector<fs::path>{programa});
    EXPECT_EQ(fases_ao_abrir, std::vector<std::string>{"abrindo"});

    // One client: the launcher's agent and time-outs, the manifest, then the package without a Range.
    ASSERT_TRUE(opcoes_vistas.has_value());
    EXPECT_EQ(opcoes_vistas->agente, "OrvelRP-Launcher");
    EXPECT_EQ(opcoes_vistas->conexao, 15s);
    EXPECT_EQ(opcoes_vistas->leitura, 60s);
    EXPECT_EQ(opcoes_vistas->max_redirecionamentos, 10);
    auto pedidos = portal_teste::pedidos();
    // Exactly two requests: the manifest, then the package with no Range, since no partial of this
    // version existed.
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0]["caminho"], "/launcher/arcanemp.json");
    EXPECT_EQ(pedidos[1]["caminho"], pacote.url());
    for (const auto& p : pedidos) {
        EXPECT_EQ(p["cabecalhos"]["user-agent"], "OrvelRP-Launcher");
        EXPECT_EQ(p["cabecalhos"]["accept"], "*/*");
        EXPECT_FALSE(p["cabecalhos"].contains("range"));
    }
}

TEST_F(Instalacao, SemPastaDeDadosNadaEPedido) {
    // Both an unset and an empty LOCALAPPDATA end the install with "erro" before any request.
    for (bool vazia : {false, true}) {
        SCOPED_TRACE(vazia);
        if (vazia)
            ambiente.valores["LOCALAPPDATA"] = "";
        else
            ambiente.valores.erase("LOCALAPPDATA");
        EXPECT_EQ(instalar(), "erro");
        EXPECT_TRUE(ocioso(estado.copiar()));
    }
    EXPECT_TRUE(portal_teste::pedidos().empty());
}

TEST_F(Instalacao, RespostasDoManifesto) {
    struct Caso {
        const char* nome;
        json rota;
        const char* palavra;
    };
    // 404 means no package; other HTTP failures are network errors; a body that is empty, cut,
    // stalled past the 2 s read time-out, 1 MiB and 10 bytes of spaces, not JSON, or an empty
    // object gives "erro".
    const std::vector<Caso> casos = {
        {"404", {{"status", 404}, {"json", {{"erro", "nao"}}}}, "sem_pacote"},
        {"500", {{"status", 500}}, "erro_rede"},
        {"403", {{"status", 403}}, "erro_rede"},
        {"302 sem destino", {{"status", 302}}, "erro_rede"},
        {"204 vazio", {{"status", 204}}, "erro"},
        {"corpo cortado", {{"corpo", std::string(5000, ' ') + "{}"}, {"cortarApos", 100}}, "erro"},
        {"corpo parado", {{"corpo", std::string(5000, ' ') + "{}"}, {"pararApos", 100}}, "erro"},
        {"corpo enorme", {{"corpo", std::string((1 << 20) + 10, ' ')}}, "erro"},
        {"nao JSON", {{"corpo", "<html>portal</html>"}}, "erro"},
        {"objeto vazio", {{"json", json::object()}}, "erro"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        portal_teste::rotas({{"/launcher/arcanemp.json", caso.rota}});
        portal_teste::limpar_pedidos();
        EXPECT_EQ(instalar(), caso.palavra);
        EXPECT_TRUE(ocioso(estado.copiar()));
        // Only the manifest is asked for in each case; the package is never requested.
        EXPECT_EQ(portal_teste::caminhos_pedidos(), std::vector<std::string>{"/launcher/arcanemp.json"});
    }
    // Nobody answers at all.
    servicos.portal_url = "http://127.0.0.1:9";
    EXPECT_EQ(instalar(), "erro_rede");
    // A failed manifest leaves no data folder behind.
    EXPECT_FALSE(fs::exists(dados()));
}

TEST_F(Instalacao, CadaDefeitoDoManifestoParaAntesDoPacote) {
    // No zip is made: every defect must stop the install before the package would be asked for.
    Pacote p;
    p.versao = "2.0.1";
    p.tamanho = 1000;
    p.sha256 = std::string(64, 'b');
    std::vector<std::pair<std::string, std::function<void(json&)>>> defeitos = {
        {"versao de duas partes",
         [](json& m) {
             m["versao"] = "2.0";
         }},
        {"versao com letra",
         [](json& m) {
             m["versao"] = "2.0.1a";
         }},
        {"arquivo de outra versao",
         [](json& m) {
             m["arquivo"] = "ArcaneMP-2.0.2.zip";
         }},
        {"arquivo com maiusculas trocadas",
         [](json& m) {
             m["arquivo"] = "ARCANEMP-2.0.1.zip";
         }},
        {"url com consulta",
         [](json& m) {
             m["url"] = m["url"].get<std::string>() + "?v=1";
         }},
        {"url absoluta",
         [](json& m) {
             m["url"] = "http://127.0.0.1:9/launcher/arcanemp/ArcaneMP-2.0.1.zip";
         }},
        {"tamanho 0",
         [](json& m) {
             m["tamanho"] = 0;
         }},
        {"tamanho negativo",
         [](json& m) {
             m["tamanho"] = -5;
         }},
        {"tamanho fracionario",
         [](json& m) {
             m["tamanho"] = 1.5;
         }},
        {"sha256 maiusculo",
         [](json& m) {
             m["sha256"] = std::string(64, 'B');
         }},
        {"sha256 curto",
         [](json& m) {
             m["sha256"] = std::string(10, 'b');
         }},
        {"sem url",
         [](json& m) {
             m.erase("url");
         }},
    };
    for (auto& [nome, estragar] : defeitos) {
        SCOPED_TRACE(nome);
        auto m = p.manifesto();
        estragar(m);
        portal_teste::rotas({{"/launcher/arcanemp.json", {{"json", m}}}});
        portal_teste::limpar_pedidos();
        EXPECT_EQ(instalar(), "erro");
        EXPECT_EQ(portal_teste::caminhos_pedidos(), std::vector<std::string>{"/launcher/arcanemp.json"});
    }
    // The same keys twice: the reader sees it even though a JSON tree would keep one of them.
    const std::string duplicado = p.manifesto().dump();
    portal_teste::rotas({{"/launcher/arcanemp.json",
                          {{"corpo", duplicado.substr(0, duplicado.size() - 1) + R"(,"versao":"2.0.1"})"}}}});
    EXPECT_EQ(instalar(), "erro");
    // No download folder was made, so the install stopped at the manifest.
    EXPECT_FALSE(fs::exists(dados() / "baixando"));
}

TEST_F(Instalacao, DownloadCortadoRetomaComRange) {
    auto pacote = fazer_pacote(tmp, "3.1.4", [] {
        auto c = conteudo_normal();
        c["client/grande.bin"] = aleatorio(256 << 10, 11); // stored almost as is: the zip stays this big
        return c;
    }());
    // A fresh seed each run, shown in the trace so a failing cut can be repeated.
    const unsigned semente = std::random_device{}();
    SCOPED_TRACE("semente " + std::to_string(semente));
    std::mt19937_64 gerador(semente);
    // A cut from 1 to size − 1 leaves a partial file that is neither empty nor complete.
    std::uniform_int_distribution<std::uint64_t> distribuicao(1, pacote.tamanho - 1);
    for (int vez = 0; vez < 20; ++vez) {
        const std::uint64_t corte = distribuicao(gerador);
        SCOPED_TRACE("corte em " + std::to_string(corte));
        publicar(pacote, {{"cortarApos", corte}});
        portal_teste::limpar_pedidos();
        EXPECT_EQ(instalar(), "erro_rede");
        ASSERT_TRUE(fs::exists(parcial(pacote)));
        // The first try keeps exactly the bytes that arrived, e.g. a cut at 5000 leaves a
        // 5000-byte .part.
        EXPECT_EQ(fs::file_size(parcial(pacote)), corte);

        publicar(pacote);
        portal_teste::limpar_pedidos();
        EXPECT_EQ(instalar(), "aberto");
        auto pedidos = portal_teste::pedidos();
        ASSERT_EQ(pedidos.size(), 2u);
        // The second try asks only for the rest, e.g. "bytes=5000-", and the partial file is gone
        // once the install succeeds.
        EXPECT_EQ(pedidos[1]["cabecalhos"]["range"], "bytes=" + std::to_string(corte) + "-");
        EXPECT_EQ(ler(dados() / "ArcaneMP" / "ArcaneMPLauncher.exe"), "programa novo");
        EXPECT_FALSE(fs::exists(parcial(pacote)));
    }
}

TEST_F(Instalacao, ServidorQueIgnoraRangeRecomecaOArquivo) {
    auto pacote = fazer_pacote(tmp, "3.2.0", conteudo_normal());
    // A partial file whose bytes do not belong to the package: appending would fail the digest.
    tmp.arquivo(fs::relative(parcial(pacote), tmp.caminho()), std::string(700, 'x'));
    // The server answers the full file with 200 despite the Range, so the installer must drop the
    // 700 bytes already there.
    publicar(pacote, {{"ignorarRange", true}});
    EXPECT_EQ(instalar(), "aberto");
    auto pedidos = portal_teste::pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    // The Range is still sent for the 700 bytes; the correct tree proves the stale bytes were
    // discarded.
    EXPECT_EQ(pedidos[1]["cabecalhos"]["range"], "bytes=700-");
    EXPECT_EQ(arvore(dados() / "ArcaneMP"), cliente_normal);
}

TEST_F(Instalacao, ArquivoParcialCompletoOuMaiorRecomecaSemRange) {
    auto pacote = fazer_pacote(tmp, "3.3.0", conteudo_normal());
    // A partial as large as the package, or 5 bytes larger, is not resumed: the package is asked
    // for without a Range.
    for (std::uint64_t sobra : {0u, 5u}) {
        SCOPED_TRACE(sobra);
        tmp.arquivo(fs::relative(parcial(pacote), tmp.caminho()), std::string(pacote.tamanho + sobra, 'x'));
        publicar(pacote);
        portal_teste::limpar_pedidos();
        EXPECT_EQ(instalar(), "aberto");
        auto pedidos = portal_teste::pedidos();
        ASSERT_EQ(pedidos.size(), 2u);
        EXPECT_FALSE(pedidos[1]["cabecalhos"].contains("range"));
    }
}

TEST_F(Instalacao, ResumoErradoApagaOArquivoParcial) {
    auto pacote = fazer_pacote(tmp, "4.0.0", conteudo_normal());
    // A digest that cannot match the zip.
    pacote.sha256 = std::string(64, 'e');
    cliente_antigo();
    publicar(pacote);
    EXPECT_EQ(instalar(), "erro_conferencia");
    // The bad partial is deleted while its folder stays, and nothing else was touched.
    EXPECT_FALSE(fs::exists(parcial(pacote)));
    EXPECT_TRUE(fs::exists(dados() / "baixando"));
    EXPECT_EQ(arvore(dados() / "ArcaneMP"), arvore_antiga);
    EXPECT_TRUE(abertos.empty());
    EXPECT_TRUE(atalhos.empty());
}

TEST_F(Instalacao, PacoteSemOProgramaNaoTocaNoClienteAntigo) {
    // "client" lacks the program directly inside it: one copy sits beside "client" and one a level
    // too deep.
    auto pacote = fazer_pacote(tmp, "4.1.0",
                               {{"client/outro.exe", "x"},
                                {"ArcaneMPLauncher.exe", "ao lado de client"},
                                {"client/sub/ArcaneMPLauncher.exe", "fundo demais"}});
    cliente_antigo();
    publicar(pacote);
    EXPECT_EQ(instalar(), "erro_extrair");
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.novo"));
    EXPECT_EQ(arvore(dados() / "ArcaneMP"), arvore_antiga);
    ASSERT_TRUE(fs::exists(parcial(pacote)));
    // The complete download is kept even though extraction failed.
    EXPECT_EQ(fs::file_size(parcial(pacote)), pacote.tamanho); // complete, kept
    EXPECT_TRUE(abertos.empty());
}

TEST_F(Instalacao, PacoteComUmaPastaNoLugarDoPrograma) {
    // A folder named like the program is refused just like a missing program.
    auto pacote = fazer_pacote(tmp, "4.1.1", {{"client/ArcaneMPLauncher.exe/dentro.txt", "pasta"}});
    cliente_antigo();
    publicar(pacote);
    EXPECT_EQ(instalar(), "erro_extrair");
    EXPECT_EQ(arvore(dados() / "ArcaneMP"), arvore_antiga);
}

TEST_F(Instalacao, EntradasQueSobemNaoSaemDaPastaDeTrabalho) {
    const fs::path alvo = tmp.pasta("alvo-fora");
    // fonte-sobe holds a normal client plus fora.txt, which each case renames with bsdtar's -s
    // into a path that would land outside the staging folder.
    const fs::path fonte = tmp.pasta("fonte-sobe");
    for (const auto& [relativo, texto] : conteudo_normal())
        tmp.arquivo(fs::path("fonte-sobe/ArcaneMP-5.0.0") / relativo, texto);
    tmp.arquivo("fonte-sobe/fora.txt", "escapou");
    // A link below "client" that leads outside, and an entry meant to be written through it.
    fs::create_directories(tmp / "fonte-elo/ArcaneMP-5.0.0/client");
    // elo.tar holds a link below client pointing at `alvo`, outside the data folder.
    fs::create_directory_symlink(alvo, tmp / "fonte-elo/ArcaneMP-5.0.0/client/elo");
    // dentro.tar holds a regular entry at the link's path; both archives together would write
    // fora-elo.txt through the link.
    tmp.arquivo("fonte-dentro/ArcaneMP-5.0.0/client/elo/fora-elo.txt", "escapou");
    ASSERT_EQ(
        executar("/usr/bin/bsdtar", {"-cf", (tmp / "elo.tar").string(), "ArcaneMP-5.0.0"}, tmp / "fonte-elo")
            .codigo,
        0);
    ASSERT_EQ(executar("/usr/bin/bsdtar", {"-cf", (tmp / "dentro.tar").string(), "ArcaneMP-5.0.0"},
                       tmp / "fonte-dentro")
                  .codigo,
              0);

    struct Caso {
        const char* nome;
        std::vector<std::string> extras; // bsdtar arguments before the names
        std::vector<std::string> nomes;
    };
    const std::vector<Caso> casos = {
        {"ponto-ponto", {"-s", ",^fora.txt$,ArcaneMP-5.0.0/client/../../../fora-pontos.txt,"}, {"fora.txt"}},
        {"ponto-ponto no meio",
         {"-s", ",^fora.txt$,ArcaneMP-5.0.0/client/a/../../../../fora-meio.txt,"},
         {"fora.txt"}},
        {"barra invertida",
         {"-s", R"(,^fora.txt$,ArcaneMP-5.0.0/client\..\..\..\fora-barra.txt,)"},
         {"fora.txt"}},
        {"absoluto", {"-P", "-s", ",^fora.txt$," + (tmp / "fora-absoluto.txt").string() + ","}, {"fora.txt"}},
        {"absoluto que casa com o filtro",
         {"-P", "-s", ",^fora.txt$,/ArcaneMP-5.0.0/client/fora-raiz.txt,"},
         {"fora.txt"}},
        {"elo para fora", {}, {"@" + (tmp / "elo.tar").string(), "@" + (tmp / "dentro.tar").string()}},
        // bsdtar alone would extract this one without complaint: the link would stay in the client.
        {"so o elo", {}, {"@" + (tmp / "elo.tar").string()}},
    };
    // Gives each case its own package folder.
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Each case starts with only the old client in place.
        fs::remove_all(dados());
        cliente_antigo();
        Pacote p;
        p.versao = "5.0.0";
        p.arquivo = tmp / ("pacote-" + std::to_string(n++)) / p.nome();
        fs::create_directories(p.arquivo.parent_path());
        std::vector<std::string> argumentos = {"-a", "-cf", p.arquivo.string()};
        argumentos.insert(argumentos.end(), caso.extras.begin(), caso.extras.end());
        argumentos.push_back("ArcaneMP-5.0.0");
        argumentos.insert(argumentos.end(), caso.nomes.begin(), caso.nomes.end());
        auto feito = executar("/usr/bin/bsdtar", argumentos, fonte);
        ASSERT_EQ(feito.codigo, 0) << feito.erros;
        // The package listing is shown if the case fails.
        SCOPED_TRACE(executar("/usr/bin/bsdtar", {"-tvf", p.arquivo.string()}).saida);
        p.tamanho = fs::file_size(p.arquivo);
        p.sha256 = sha256sum(p.arquivo);
        publicar(p);

        EXPECT_EQ(instalar(), "erro_extrair");
        EXPECT_EQ(arvore(dados() / "ArcaneMP"), arvore_antiga);
        EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.novo"));
        // Nothing may have been written through the link.
        EXPECT_TRUE(fs::is_empty(alvo));
        // Only the source copies under a fonte- folder may carry a "fora-" name.
        for (const auto& achado : achar(tmp.caminho(), "fora-"))
            EXPECT_TRUE(achado.string().starts_with((tmp / "fonte-").string()) || achado == alvo)
                << "escapou para " << achado;
        // The absolute rename that matches the filter must not have made a folder at the
        // filesystem root.
        EXPECT_FALSE(fs::exists("/ArcaneMP-5.0.0"));
    }
}

TEST_F(Instalacao, SegundoPedidoEnquantoOPrimeiroCorreEOcupado) {
    auto pacote = fazer_pacote(tmp, "6.0.0", conteudo_normal());
    // A 1.5 s manifest delay keeps the first install in "preparando" while the second is made.
    publicar(pacote, json::object(), {{"atrasoMs", 1500}});
    std::string primeira;
    std::thread fio([&] { primeira = instalar(); });
    // Spins until the first install has taken the record, so the second request meets a running
    // install.
    while (estado.copiar().fase != "preparando")
        std::this_thread::yield();
    EXPECT_EQ(instalar(), "ocupado");
    // The refused request leaves the running install's record alone.
    EXPECT_EQ(estado.copiar().fase, "preparando"); // untouched by the refused request
    fio.join();
    EXPECT_EQ(primeira, "aberto");
    EXPECT_EQ(abertos.size(), 1u);
    EXPECT_TRUE(ocioso(estado.copiar()));
}

// The client is installed and its shortcut made even when opening it fails, and the partial file
// is removed.
TEST_F(Instalacao, ProgramaQueNaoAbreDaErroComOClienteInstalado) {
    auto pacote = fazer_pacote(tmp, "6.1.0", conteudo_normal());
    publicar(pacote);
    abrir_responde = false;
    EXPECT_EQ(instalar(), "erro");
    EXPECT_EQ(arvore(dados() / "ArcaneMP"), cliente_normal);
    EXPECT_EQ(atalhos.size(), 1u);
    EXPECT_FALSE(fs::exists(parcial(pacote)));
}

TEST_F(Instalacao, TarQueNaoIniciaDaErroExtrair) {
    auto pacote = fazer_pacote(tmp, "6.2.0", conteudo_normal());
    publicar(pacote);
    cliente_antigo();
    // A tar program that does not exist cannot start, which counts as an extraction failure.
    servicos.tar = tmp / "nao-existe" / "tar.exe";
    EXPECT_EQ(instalar(), "erro_extrair");
    EXPECT_EQ(arvore(dados() / "ArcaneMP"), arvore_antiga);
    EXPECT_FALSE(fs::exists(dados() / "ArcaneMP.novo"));
}

// What `make run` installs: the test portal's own package, with no script, made at its first request.
TEST_F(Instalacao, PacoteDoPortalSemRoteiroInstalaOSubstituto) {
    // No script was set in SetUp, so the portal builds its own 1.0.0 package.
    EXPECT_EQ(instalar(), "aberto");

    const fs::path programa = dados() / "ArcaneMP" / "ArcaneMPLauncher.exe";
    EXPECT_EQ(ler(programa),
              ler(fs::path(ORVEL_RAIZ) / "tests" / "fixtures" / "portal" / "arcanemp-substituto.sh"));
    std::error_code erro;
    // The error_code overload gives (uintmax_t)-1 for a missing file, so a missing file fails the
    // comparison without throwing; 12 << 20 is 12 MiB.
    EXPECT_EQ(fs::file_size(dados() / "ArcaneMP" / "dados" / "recursos.bin", erro), std::uintmax_t{12} << 20);
    EXPECT_EQ(abertos, std::vector<fs::path>{programa});
    EXPECT_EQ(portal_teste::caminhos_pedidos(),
              (std::vector<std::string>{"/launcher/arcanemp.json", "/launcher/arcanemp/ArcaneMP-1.0.0.zip"}));
}

// The command table runs the install as a task that answers later; the real services are used.
TEST(ComandoInstalar, TarefaQueRespondeDepois) {
    auto gerenciado = std::make_shared<casca::EstadoGerenciado>();
    // The command finds the progress record through the managed state.
    auto registro = std::make_shared<instalador::Progresso>();
    gerenciado->gerenciar(registro);
    // Dispatches one command and waits up to 30 s for its answer, prefixed "rejeitado: " when the
    // call was rejected.
    auto chamar = [&] {
        struct Resposta {
            std::mutex trava;
            std::condition_variable sinal;
            std::optional<std::string> json;
        };
        // Shared with the responder, which keeps it alive even if the wait gives up first.
        auto resposta = std::make_shared<Resposta>();
        casca::Chamada chamada{"instalar_arcanemp", json::object(), gerenciado,
                               casca::Respondedor([resposta](bool sucesso, casca::TextoPonte texto) {
                                   std::lock_guard trava(resposta->trava);
                                   resposta->json = (sucesso ? "" : "rejeitado: ") + std::string(texto);
                                   resposta->sinal.notify_all();
                               })};
        EXPECT_TRUE(comandos::despachar_comando(chamada));
        std::unique_lock trava(resposta->trava);
        EXPECT_TRUE(resposta->sinal.wait_for(trava, 30s, [&] { return resposta->json.has_value(); }));
        return resposta->json.value_or("");
    };

    // A record already downloading makes the command answer "ocupado" without resetting the count.
    registro->alterar([](Estado& e) { e = {"baixando", 10, 20}; });
    EXPECT_EQ(chamar(), "\"ocupado\"");
    EXPECT_EQ(registro->copiar().baixado, 10u);

    // Without LOCALAPPDATA there is no data folder: "erro" before any request, and the record idle again.
    registro->alterar([](Estado& e) { e = {}; });
    // The command reads the process environment, so LOCALAPPDATA is saved, cleared and restored; a
    // variable that was unset stays unset.
    const char* antes = std::getenv("LOCALAPPDATA");
    std::optional<std::string> guardado = antes ? std::optional<std::string>(antes) : std::nullopt;
    unsetenv("LOCALAPPDATA");
    EXPECT_EQ(chamar(), "\"erro\"");
    if (guardado)
        setenv("LOCALAPPDATA", guardado->c_str(), 1);
    EXPECT_TRUE(ocioso(registro->copiar()));
}

// A package path starting with "-" and a relative target "b" are both refused, and nothing is made
// in the current folder; absolute paths extract only the client entries.
TEST(ExtrairPacote, SoCaminhosCompletos) {
    falsos::PastaTemporaria tmp;
    auto pacote = fazer_pacote(tmp, "7.0.0", conteudo_normal());
    const auto& processos = sistema::processos_do_sistema();
    const auto& arquivos = sistema::arquivos_do_sistema();
    const std::string membro = "ArcaneMP-7.0.0/client";
    EXPECT_FALSE(
        instalador::extrair_pacote(processos, arquivos, "/usr/bin/bsdtar", "-pacote.zip", membro, tmp / "a"));
    EXPECT_FALSE(
        instalador::extrair_pacote(processos, arquivos, "/usr/bin/bsdtar", pacote.arquivo, membro, "b"));
    EXPECT_FALSE(fs::exists("b"));
    ASSERT_TRUE(instalador::extrair_pacote(processos, arquivos, "/usr/bin/bsdtar", pacote.arquivo, membro,
                                           tmp / "c"));
    EXPECT_EQ(arvore(tmp / "c"), cliente_normal);
}

// ---------------------------------------------------------------------------------------------
// The swap: a client that cannot be moved stays whole.

TEST(ColocarCliente, TrocaERemoveOAntigo) {
    falsos::PastaTemporaria tmp;
    tmp.arquivo("ArcaneMP/velho.txt", "velho");
    tmp.arquivo("ArcaneMP.novo/novo.txt", "novo");
    // A folder left by a cut swap, which must not remain afterwards.
    tmp.arquivo("ArcaneMP.antigo/resto.txt", "de uma troca cortada");
    ASSERT_TRUE(
        instalador::colocar_cliente(tmp / "ArcaneMP.novo", tmp / "ArcaneMP", tmp / "ArcaneMP.antigo"));
    EXPECT_EQ(arvore(tmp / "ArcaneMP"), std::set<std::string>{"novo.txt=novo"});
    EXPECT_FALSE(fs::exists(tmp / "ArcaneMP.novo"));
    EXPECT_FALSE(fs::exists(tmp / "ArcaneMP.antigo"));

    // First install: there is no old client.
    tmp.arquivo("B.novo/b.txt", "b");
    ASSERT_TRUE(instalador::colocar_cliente(tmp / "B.novo", tmp / "B", tmp / "B.antigo"));
    EXPECT_EQ(arvore(tmp / "B"), std::set<std::string>{"b.txt=b"});
}

TEST(ColocarCliente, FalhaEmCadaPassoDeixaOClienteInteiro) {
    for (int falha_na : {1, 2}) {
        SCOPED_TRACE(falha_na);
        falsos::PastaTemporaria tmp;
        tmp.arquivo("ArcaneMP/ArcaneMPLauncher.exe", "velho");
        tmp.arquivo("ArcaneMP/dados/a.txt", "a");
        tmp.arquivo("ArcaneMP.novo/ArcaneMPLauncher.exe", "novo");
        int chamada = 0;
        // Fails the first or the second rename call, the others go to the system.
        auto renomear = [&](const fs::path& de, const fs::path& para) {
            if (++chamada == falha_na) // files in use, no rights, ...
                return std::make_error_code(std::errc::permission_denied);
            return instalador::renomear_no_sistema(de, para);
        };
        EXPECT_FALSE(instalador::colocar_cliente(tmp / "ArcaneMP.novo", tmp / "ArcaneMP",
                                                 tmp / "ArcaneMP.antigo", renomear));
        // Whichever rename fails, the old client stays whole and no ".antigo" folder is left.
        EXPECT_EQ(arvore(tmp / "ArcaneMP"),
                  (std::set<std::string>{"ArcaneMPLauncher.exe=velho", "dados/", "dados/a.txt=a"}));
        EXPECT_FALSE(fs::exists(tmp / "ArcaneMP.antigo"));
    }
}

TEST(RemoverTudo, NaoEntraEmElos) {
    falsos::PastaTemporaria tmp;
    tmp.arquivo("fora/importante.txt", "fica");
    tmp.arquivo("pasta/a/b.txt", "vai");
    // A link inside the folder that leads to a folder outside it.
    fs::create_directory_symlink(tmp / "fora", tmp / "pasta" / "elo");
    instalador::remover_tudo(tmp / "pasta");
    EXPECT_FALSE(fs::exists(tmp / "pasta"));
    // The link is removed without entering it: the file it pointed to stays.
    EXPECT_EQ(ler(tmp / "fora" / "importante.txt"), "fica");
}

// ---------------------------------------------------------------------------------------------
// The download, step by step, with a scripted client.

struct ClienteRoteirizado : sistema::ClienteHttp {
    // The status passed to `ao_status`; the download code decides whether to accept it.
    int status = 200;
    std::vector<std::string> pedacos;
    bool corpo_falha = false;
    // Runs after the request headers are recorded and before the status is given.
    std::function<void()> antes_do_status;
    // Must point at the record being downloaded into; SetUp sets it, and `obter` reads it.
    instalador::Progresso* estado = nullptr;

    sistema::CabecalhosHttp recebidos;
    std::vector<std::uint64_t> baixados; // the record's count after each piece
    // The record's count right after the status was accepted.
    std::uint64_t baixado_no_inicio = 0;

    orvel::Resultado<void, sistema::FalhaHttp>
    obter(std::string_view, const sistema::CabecalhosHttp& cabecalhos,
          const std::function<bool(const sistema::RespostaHttp&)>& ao_status,
          const std::function<bool(std::span<const char>)>& ao_pedaco) override {
        // The headers are kept so tests can read the Range header sent.
        recebidos = cabecalhos;
        if (antes_do_status)
            antes_do_status();
        // A declined status ends the request as interrupted before any body.
        if (!ao_status(sistema::RespostaHttp{status, {}}))
            return orvel::erro(sistema::FalhaHttp::interrompido);
        baixado_no_inicio = estado->copiar().baixado;
        for (const auto& p : pedacos) {
            // A declined piece stops the body, and its count is not recorded.
            if (!ao_pedaco(std::span<const char>(p.data(), p.size())))
                return orvel::erro(sistema::FalhaHttp::interrompido);
            baixados.push_back(estado->copiar().baixado);
        }
        // Fails only after every piece was delivered, to stand for a body cut off by the network.
        if (corpo_falha)
            return orvel::erro(sistema::FalhaHttp::corpo_falhou);
        return {};
    }
};

class BaixarPacote : public ::testing::Test {
protected:
    // Links the scripted client to the fixture's record.
    void SetUp() override { cliente.estado = &estado; }
    orvel::Vazio baixar(std::uint64_t tamanho) {
        return instalador::baixar_pacote(cliente, "http://127.0.0.1/p.zip", parcial, tamanho, estado);
    }
    // The Range header's value, or "" when none was sent.
    std::string range() const {
        for (const auto& [n, v] : cliente.recebidos)
            if (n == "Range")
                return v;
        return "";
    }
    falsos::PastaTemporaria tmp;
    // Declared after `tmp`, whose path it uses, as members are built in order.
    fs::path parcial = tmp / "p.zip.part";
    instalador::Progresso estado;
    ClienteRoteirizado cliente;
};

TEST_F(BaixarPacote, SemArquivoParcialBaixaTudo) {
    cliente.pedacos = {std::string(300, 'a'), std::string(700, 'b')};
    ASSERT_TRUE(baixar(1000));
    EXPECT_EQ(range(), "");
    EXPECT_EQ(ler(parcial), std::string(300, 'a') + std::string(700, 'b'));
    EXPECT_EQ(cliente.baixado_no_inicio, 0u);
    // The count follows each piece: 300, then 300 + 700 = 1000.
    EXPECT_EQ(cliente.baixados, (std::vector<std::uint64_t>{300, 1000}));
    auto e = estado.copiar();
    EXPECT_EQ(e.fase, "baixando");
    EXPECT_EQ(e.total, 1000u);
}

// 400 bytes on disk and a 206 answer: the Range asks for "bytes=400-" and the 600 new bytes are
// appended, the count starting at 400.
TEST_F(BaixarPacote, Retoma206AcrescentandoAoParcial) {
    tmp.arquivo("p.zip.part", std::string(400, 'a'));
    cliente.status = 206;
    cliente.pedacos = {std::string(600, 'b')};
    ASSERT_TRUE(baixar(1000));
    EXPECT_EQ(range(), "bytes=400-");
    EXPECT_EQ(ler(parcial), std::string(400, 'a') + std::string(600, 'b'));
    EXPECT_EQ(cliente.baixado_no_inicio, 400u);
}

// A 200 answer to a Range request empties the partial file and counts from 0 again.
TEST_F(BaixarPacote, Resposta200ARangeTruncaERecomeca) {
    tmp.arquivo("p.zip.part", std::string(400, 'x'));
    cliente.pedacos = {std::string(1000, 'c')};
    ASSERT_TRUE(baixar(1000));
    EXPECT_EQ(range(), "bytes=400-");
    EXPECT_EQ(ler(parcial), std::string(1000, 'c'));
    EXPECT_EQ(cliente.baixado_no_inicio, 0u);
}

// An empty partial sends no Range, so a 206 answer is refused and the file stays empty.
TEST_F(BaixarPacote, ParcialVazioNaoMandaRangeE206Falha) {
    tmp.arquivo("p.zip.part", "");
    cliente.status = 206;
    cliente.pedacos = {std::string(1000, 'c')};
    EXPECT_FALSE(baixar(1000));
    EXPECT_EQ(range(), "");
    EXPECT_EQ(ler(parcial), "");
}

TEST_F(BaixarPacote, StatusRecusadosNaoTocamNoParcial) {
    // Each of these statuses is refused and leaves the 400-byte partial as it was.
    for (int status : {416, 404, 500, 302, 204}) {
        SCOPED_TRACE(status);
        tmp.arquivo("p.zip.part", std::string(400, 'a'));
        cliente.status = status;
        cliente.pedacos = {"x"};
        EXPECT_FALSE(baixar(1000));
        EXPECT_EQ(ler(parcial), std::string(400, 'a'));
    }
}

TEST_F(BaixarPacote, UmByteAMaisFalhaDepoisDeGravar) {
    // 600 + 401 = 1001, one past the expected 1000; the failing piece is written before the size
    // is checked.
    cliente.pedacos = {std::string(600, 'a'), std::string(401, 'b'), std::string(5, 'c')};
    EXPECT_FALSE(baixar(1000));
    EXPECT_EQ(fs::file_size(parcial), 1001u);
    // Only the first piece's count is recorded, as the failing piece's callback returns false.
    EXPECT_EQ(cliente.baixados, std::vector<std::uint64_t>{600}); // never above `total`
}

TEST_F(BaixarPacote, CorpoCurtoOuQueFalhaGuardaOQueVeio) {
    // A body that stops at 600 of 1000 bytes fails but keeps those 600 bytes.
    cliente.pedacos = {std::string(600, 'a')};
    EXPECT_FALSE(baixar(1000));
    EXPECT_EQ(fs::file_size(parcial), 600u);

    cliente.status = 206;
    cliente.pedacos = {std::string(100, 'b')};
    cliente.corpo_falha = true;
    EXPECT_FALSE(baixar(1000));
    // The next try resumes from 600 and keeps the 100 bytes that came before the body failed, 700
    // in all.
    EXPECT_EQ(range(), "bytes=600-");
    EXPECT_EQ(fs::file_size(parcial), 700u);
}

TEST_F(BaixarPacote, ParcialQueSumiuAntesDo206NaoECriado) {
    tmp.arquivo("p.zip.part", std::string(400, 'a'));
    cliente.status = 206;
    cliente.pedacos = {std::string(600, 'b')};
    // Removes the partial between sending the Range and receiving the 206.
    cliente.antes_do_status = [&] {
        fs::remove(parcial);
    };
    EXPECT_FALSE(baixar(1000));
    // The missing partial is not recreated to receive the rest.
    EXPECT_FALSE(fs::exists(parcial));
}

// ---------------------------------------------------------------------------------------------

TEST(CalcularSha256, ComoOSha256sumEmQualquerTamanho) {
    falsos::PastaTemporaria tmp;
    // Around the 1 MiB pieces the file is read in and around the four of them the buffer holds.
    constexpr std::size_t mib = std::size_t{1} << 20;
    // Sizes just around one, four and nine MiB; each file's seed is its size, so each size has its
    // own content.
    for (std::size_t tamanho :
         {std::size_t{0}, std::size_t{3}, mib - 1, mib, mib + 1, 4 * mib, 4 * mib + 1, 9 * mib + 12345}) {
        SCOPED_TRACE(tamanho);
        auto arquivo =
            tmp.arquivo("a-" + std::to_string(tamanho), aleatorio(tamanho, static_cast<unsigned>(tamanho)));
        auto resumo = instalador::calcular_sha256(arquivo);
        ASSERT_TRUE(resumo.ok());
        EXPECT_EQ(*resumo, sha256sum(arquivo));
    }
    // A missing path is an error.
    EXPECT_FALSE(instalador::calcular_sha256(tmp / "nao-existe").ok());
    EXPECT_FALSE(instalador::calcular_sha256(tmp.caminho()).ok()); // a folder cannot be read as a file
}

} // namespace
