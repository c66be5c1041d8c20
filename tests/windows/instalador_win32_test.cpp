// The install's folder work on Windows (under Wine): removing a client folder that holds read-only files,
// and the swap that keeps the old client whole when it cannot be moved.
#include "apoio_win32.hpp"
#include "arcanemp/instalador.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

void escrever(const fs::path& caminho, const std::string& texto) {
    fs::create_directories(caminho.parent_path());
    std::ofstream(caminho, std::ios::binary) << texto;
}

std::string ler(const fs::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
}

TEST(InstaladorWin32, RemoveArquivosSomenteLeitura) {
    apoio::PastaTemporaria tmp("orvel-remover");
    escrever(*tmp / "ArcaneMP" / "dados" / "travado.pak", "x");
    escrever(*tmp / "ArcaneMP" / "ArcaneMPLauncher.exe", "programa");
    ASSERT_TRUE(
        SetFileAttributesW((*tmp / "ArcaneMP" / "dados" / "travado.pak").c_str(), FILE_ATTRIBUTE_READONLY));
    std::error_code erro;
    fs::remove(*tmp / "ArcaneMP" / "dados" / "travado.pak", erro);
    EXPECT_TRUE(erro) << "a read-only file should resist a plain delete";
    instalador::remover_tudo(*tmp / "ArcaneMP");
    EXPECT_FALSE(fs::exists(*tmp / "ArcaneMP"));
}

TEST(InstaladorWin32, TrocaComUmaPastaEmUso) {
    apoio::PastaTemporaria tmp("orvel-troca");
    escrever(*tmp / "ArcaneMP" / "ArcaneMPLauncher.exe", "velho");
    escrever(*tmp / "ArcaneMP.novo" / "ArcaneMPLauncher.exe", "novo");
    // The old client's program held open without sharing delete, as a running program is.
    HANDLE aberto = CreateFileW((*tmp / "ArcaneMP" / "ArcaneMPLauncher.exe").c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(aberto, INVALID_HANDLE_VALUE);
    const bool trocou =
        instalador::colocar_cliente(*tmp / "ArcaneMP.novo", *tmp / "ArcaneMP", *tmp / "ArcaneMP.antigo");
    if (apoio::sob_wine()) {
        // Wine lets a folder holding an open file be renamed: the new client is then in place. (A folder
        // whose program runs is refused there too, see instalacao_arcanemp_test.)
        EXPECT_TRUE(trocou);
        EXPECT_EQ(ler(*tmp / "ArcaneMP" / "ArcaneMPLauncher.exe"), "novo");
    } else {
        // Windows does not: the old client stays whole and nothing is left aside.
        EXPECT_FALSE(trocou);
        EXPECT_EQ(ler(*tmp / "ArcaneMP" / "ArcaneMPLauncher.exe"), "velho");
        EXPECT_FALSE(fs::exists(*tmp / "ArcaneMP.antigo"));
    }
    CloseHandle(aberto);

    // Once nothing holds it, the next swap goes through and removes whatever was left aside.
    escrever(*tmp / "ArcaneMP.novo" / "ArcaneMPLauncher.exe", "mais novo");
    ASSERT_TRUE(
        instalador::colocar_cliente(*tmp / "ArcaneMP.novo", *tmp / "ArcaneMP", *tmp / "ArcaneMP.antigo"));
    EXPECT_EQ(ler(*tmp / "ArcaneMP" / "ArcaneMPLauncher.exe"), "mais novo");
    EXPECT_FALSE(fs::exists(*tmp / "ArcaneMP.antigo"));
    EXPECT_FALSE(fs::exists(*tmp / "ArcaneMP.novo"));
}

} // namespace
