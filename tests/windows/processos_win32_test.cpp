// The process runner on Windows: CreateProcessW of a stand-in tasklist.exe placed below a temporary
// SystemRoot.
#include "apoio_win32.hpp"
#include "sistema/ferramentas.hpp"
#include "sistema/processos.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using sistema::Execucao;
using sistema::processos_do_sistema;

std::vector<std::string> linhas(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);)
        r.push_back(l);
    return r;
}

class ProcessosWindows : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(*raiz / "System32");
        fs::copy_file(apoio::pasta_programas() / "mostra_argumentos.exe",
                      *raiz / "System32" / "tasklist.exe");
        wchar_t antigo[32768];
        const DWORD n = GetEnvironmentVariableW(L"SystemRoot", antigo, 32768);
        system_root_antigo = std::wstring(antigo, n);
        ASSERT_TRUE(SetEnvironmentVariableW(L"SystemRoot", (*raiz).c_str()));
        auto caminho = sistema::caminho_ferramenta_sistema(sistema::ambiente_do_sistema(), {"tasklist.exe"});
        ASSERT_TRUE(caminho);
        tasklist.programa = *caminho;
    }
    void TearDown() override { SetEnvironmentVariableW(L"SystemRoot", system_root_antigo.c_str()); }

    apoio::PastaTemporaria raiz{"orvel-systemroot"};
    std::wstring system_root_antigo;
    Execucao tasklist;
};

TEST_F(ProcessosWindows, ArgumentosQuePrecisamDeAspas) {
    EXPECT_TRUE(fs::equivalent(tasklist.programa, *raiz / "System32" / "tasklist.exe"));
    tasklist.argumentos = {"/FO", "CSV", "/NH",    "a b",        "\"q\"",    "C:\\dir com espaço\\",
                           "",    "ção", "x\\\"y", "\\\\srv\\x", "tab\there"};
    auto r = processos_do_sistema().executar(tasklist);
    ASSERT_TRUE(r) << r.erro();
    EXPECT_EQ(r->codigo, 0);
    std::vector<std::string> esperado;
    for (const auto& a : tasklist.argumentos)
        esperado.push_back("arg:" + a);
    EXPECT_EQ(linhas(r->saida), esperado);
}

// The child fills standard error before it writes to standard output: both pipes must be read at once.
TEST_F(ProcessosWindows, AmbasAsSaidasGrandesCodigoEAmbiente) {
    SetEnvironmentVariableW(L"Orvel_Teste_X", L"antigo");
    tasklist.ambiente_extra = {{"ORVEL_TESTE_GRANDE", "2000000"},
                               {"ORVEL_TESTE_CODIGO", "3"},
                               {"ORVEL_TESTE_VAR", "orvel_teste_x"},
                               {"ORVEL_TESTE_X", "novo com espaço"}};
    auto r = processos_do_sistema().executar(tasklist);
    ASSERT_TRUE(r) << r.erro();
    EXPECT_EQ(r->codigo, 3);
    EXPECT_EQ(r->erros, std::string(2000000, 'e'));
    EXPECT_EQ(r->saida, std::string(2000000, 's') + "var:novo com espaço\n");
    SetEnvironmentVariableW(L"Orvel_Teste_X", nullptr);
}

TEST_F(ProcessosWindows, PastaDeTrabalhoEIniciarSemEsperar) {
    apoio::PastaTemporaria pasta("orvel-pasta");
    tasklist.pasta = *pasta;
    tasklist.ambiente_extra = {{"ORVEL_TESTE_PASTA", "1"}};
    auto r = processos_do_sistema().executar(tasklist);
    ASSERT_TRUE(r) << r.erro();
    const auto l = linhas(r->saida);
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(l[0].rfind("pasta:", 0), 0u);
    std::u8string u8(l[0].begin() + 6, l[0].end());
    EXPECT_TRUE(fs::equivalent(fs::path(u8), *pasta));

    // Started and not waited for: the child goes on only once the file it waits for exists.
    const auto pode = *pasta / "pode";
    const auto marca = *pasta / "rodou";
    tasklist.ambiente_extra = {{"ORVEL_TESTE_ESPERA", pode.string()}, {"ORVEL_TESTE_MARCA", marca.string()}};
    ASSERT_TRUE(processos_do_sistema().iniciar(tasklist));
    EXPECT_FALSE(fs::exists(marca));
    { std::ofstream(pode) << ""; }
    EXPECT_TRUE(apoio::aguardar_arquivo(marca));
}

// A run with a limit: one that ends in time answers as before; a tool still running at the limit is ended
// there and the run answers an error, no earlier than the limit.
TEST_F(ProcessosWindows, LimiteEncerraQuemNaoTermina) {
    apoio::PastaTemporaria pasta("orvel-limite");
    tasklist.argumentos = {"/FO", "CSV"};
    tasklist.ambiente_extra = {{"ORVEL_TESTE_CODIGO", "3"}};
    tasklist.limite = std::chrono::seconds(60);
    auto r = processos_do_sistema().executar(tasklist);
    ASSERT_TRUE(r) << r.erro();
    EXPECT_EQ(r->codigo, 3);
    EXPECT_EQ(r->saida, "arg:/FO\narg:CSV\n");

    const auto inicios = *pasta / "inicios";
    tasklist.ambiente_extra = {{"ORVEL_TESTE_ESPERA", (*pasta / "nunca").string()},
                               {"ORVEL_TESTE_INICIOS", inicios.string()}};
    constexpr auto limite = std::chrono::seconds(3);
    tasklist.limite = limite;
    const auto inicio = std::chrono::steady_clock::now();
    r = processos_do_sistema().executar(tasklist);
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, limite);
    EXPECT_FALSE(r);
    DWORD pid = 0;
    std::ifstream(inicios) >> pid;
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(apoio::processo_terminou(pid));
}

// What the helper deixa_filho.exe left behind, by the process id it wrote.
class Deixado {
public:
    explicit Deixado(const fs::path& arquivo) {
        DWORD pid = 0;
        std::ifstream(arquivo) >> pid;
        pid_ = pid;
        processo_ = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    }
    ~Deixado() {
        if (processo_) {
            TerminateProcess(processo_, 1);
            CloseHandle(processo_);
        }
    }
    Deixado(const Deixado&) = delete;
    Deixado& operator=(const Deixado&) = delete;
    bool conhecido() const { return pid_ != 0 && processo_ != nullptr; }
    // Ending is not instantaneous: waits a while (a safety net) for the end.
    bool terminou() const { return WaitForSingleObject(processo_, 10'000) == WAIT_OBJECT_0; }
    bool roda() const { return WaitForSingleObject(processo_, 0) == WAIT_TIMEOUT; }

private:
    DWORD pid_ = 0;
    HANDLE processo_ = nullptr;
};

// The limit holds for everything the tool started: a child that inherited the tool's standard handles and
// keeps running is ended with it at the limit, and a tool that keeps a pipe readable is cut off all the
// same. The answer is the limit's error, and it comes (the bound is only a guard against a hang).
TEST(ProcessosArvore, LimiteValeParaAArvoreInteira) {
    struct Caso {
        const char* depois;
        std::chrono::milliseconds limite;
    };
    for (const auto& caso :
         {Caso{"espera", std::chrono::seconds(2)}, Caso{"inunda", std::chrono::seconds(1)}}) {
        SCOPED_TRACE(caso.depois);
        apoio::PastaTemporaria pasta("orvel-arvore");
        Execucao e;
        e.programa = apoio::pasta_programas() / "deixa_filho.exe";
        e.argumentos = {(*pasta / "filho").string(), caso.depois};
        e.limite = caso.limite;
        const auto inicio = std::chrono::steady_clock::now();
        auto r = processos_do_sistema().executar(e);
        const auto duracao = std::chrono::steady_clock::now() - inicio;
        ASSERT_FALSE(r);
        EXPECT_EQ(r.erro(), "o programa passou do limite de tempo e foi encerrado");
        EXPECT_GE(duracao, caso.limite);
        EXPECT_LT(duracao, std::chrono::seconds(60));
        Deixado filho(*pasta / "filho");
        ASSERT_TRUE(filho.conhecido());
        EXPECT_TRUE(filho.terminou());
    }
}

// A tool that ends by itself is judged by its own exit code and output, even when a child of it still holds
// its pipes: the run answers at the tool's end, not at the limit. With a limit, the child is ended; without
// one it is left running (it may be a program the tool started on purpose) and only loses the pipes.
TEST(ProcessosArvore, FerramentaQueTerminaNaoEsperaPeloQueDeixou) {
    for (const bool com_limite : {false, true}) {
        SCOPED_TRACE(com_limite ? "com limite" : "sem limite");
        apoio::PastaTemporaria pasta("orvel-arvore");
        Execucao e;
        e.programa = apoio::pasta_programas() / "deixa_filho.exe";
        e.argumentos = {(*pasta / "filho").string(), "sai"};
        if (com_limite)
            e.limite = std::chrono::seconds(20);
        const auto inicio = std::chrono::steady_clock::now();
        auto r = processos_do_sistema().executar(e);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(60));
        ASSERT_TRUE(r) << r.erro();
        EXPECT_EQ(r->codigo, 0);
        EXPECT_EQ(r->saida, "started\n");
        Deixado filho(*pasta / "filho");
        ASSERT_TRUE(filho.conhecido());
        if (com_limite)
            EXPECT_TRUE(filho.terminou());
        else
            EXPECT_TRUE(filho.roda());
    }
}

TEST_F(ProcessosWindows, NuncaPelaPastaAtual) {
    // A tasklist.exe planted in the current folder.
    apoio::PastaTemporaria atual("orvel-atual");
    fs::copy_file(apoio::pasta_programas() / "mostra_argumentos.exe", *atual / "tasklist.exe");
    fs::create_directories(*atual / "System32");
    fs::copy_file(apoio::pasta_programas() / "mostra_argumentos.exe", *atual / "System32" / "tasklist.exe");
    const auto marca = *atual / "rodou";
    SetEnvironmentVariableW(L"ORVEL_TESTE_MARCA", marca.c_str());
    const auto antes = fs::current_path();
    fs::current_path(*atual);

    // An empty or relative SystemRoot gives no tool path at all.
    for (const wchar_t* valor : {L"", L".", L"C:", L"\\Windows"}) {
        SetEnvironmentVariableW(L"SystemRoot", valor);
        EXPECT_FALSE(sistema::caminho_ferramenta_sistema(sistema::ambiente_do_sistema(), {"tasklist.exe"}));
    }
    // And the runner takes no relative program.
    for (const char* relativo :
         {"tasklist.exe", "System32\\tasklist.exe", ".\\tasklist.exe", "C:tasklist.exe"}) {
        Execucao e;
        e.programa = relativo;
        EXPECT_FALSE(processos_do_sistema().executar(e)) << relativo;
        EXPECT_FALSE(processos_do_sistema().iniciar(e)) << relativo;
    }
    fs::current_path(antes);
    SetEnvironmentVariableW(L"ORVEL_TESTE_MARCA", nullptr);
    EXPECT_FALSE(fs::exists(marca));

    Execucao ausente;
    ausente.programa = *raiz / "System32" / "nao-existe.exe";
    EXPECT_FALSE(processos_do_sistema().executar(ausente));
    EXPECT_FALSE(processos_do_sistema().iniciar(ausente));
}

} // namespace
