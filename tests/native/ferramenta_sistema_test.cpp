// Paths of the Windows tools below `SystemRoot`: never relative to the current folder or drive.
#include "sistema/ferramentas.hpp"

#include <gtest/gtest.h>
#include <map>

namespace {

// The same map-backed environment as falsos::Ambiente, kept local to this test.
struct AmbienteFixo : sistema::Ambiente {
    std::map<std::string, std::string, std::less<>> valores;
    std::optional<std::filesystem::path> caminho(std::string_view nome) const override {
        auto i = valores.find(nome);
        if (i == valores.end())
            return std::nullopt;
        return std::filesystem::path(i->second);
    }
    std::optional<std::string> texto(std::string_view nome) const override {
        auto i = valores.find(nome);
        if (i == valores.end())
            return std::nullopt;
        return i->second;
    }
};

// Leaves SystemRoot unset when `raiz` is nullopt and returns nullopt when the helper refuses the
// root.
std::optional<std::string> tasklist(std::optional<std::string> raiz) {
    AmbienteFixo ambiente;
    if (raiz)
        ambiente.valores["SystemRoot"] = *raiz;
    auto c = sistema::caminho_ferramenta_sistema(ambiente, {"tasklist.exe"});
    if (!c)
        return std::nullopt;
    return c->string();
}

// Trailing separators are not doubled, a forward slash is kept as written, and UNC and "\\?\"
// roots are accepted, while relative, drive-relative, rooted-without-drive, empty-server and
// non-letter-drive roots are refused.
TEST(CaminhoFerramentaSistema, Tabela) {
    struct Caso {
        std::optional<std::string> raiz;
        std::optional<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {std::nullopt, "C:\\Windows\\System32\\tasklist.exe"}, // unset: the default Windows folder
        {"C:\\Windows", "C:\\Windows\\System32\\tasklist.exe"},
        {"D:\\WINNT\\", "D:\\WINNT\\System32\\tasklist.exe"},
        {"c:/win", "c:/win\\System32\\tasklist.exe"},
        {"\\\\servidor\\win", "\\\\servidor\\win\\System32\\tasklist.exe"},
        {"\\\\?\\C:\\Windows", "\\\\?\\C:\\Windows\\System32\\tasklist.exe"},
        // Anything that would resolve against the current folder or drive is refused.
        {"", std::nullopt},
        {"Windows", std::nullopt},
        {".", std::nullopt},
        {"C:", std::nullopt},
        {"C:Windows", std::nullopt},
        {"\\Windows", std::nullopt},
        {"/Windows", std::nullopt},
        {"\\\\", std::nullopt},
        {"\\\\\\x", std::nullopt},
        {"1:\\Windows", std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(tasklist(c.raiz), c.esperado) << (c.raiz ? "\"" + *c.raiz + "\"" : "unset");
}

TEST(CaminhoFerramentaSistema, VariasPecasAbaixoDeSystem32) {
    AmbienteFixo ambiente;
    ambiente.valores["SystemRoot"] = "C:\\Windows";
    // Several pieces are joined with backslashes below System32, in the order given.
    auto c = sistema::caminho_ferramenta_sistema(ambiente, {"WindowsPowerShell", "v1.0", "powershell.exe"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->string(), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

} // namespace
