#include "apoio_win32.hpp"
#include "sistema/icone.hpp"
#include "sistema/processos.hpp"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The image of desktop/icons/icon.ico at the given side, as RGBA rows from the top: the file holds it as a
// 32-bit bitmap of blue, green, red, alpha rows from the bottom. Empty when the file has no such image.
std::vector<std::uint8_t> rgba_do_ico(int lado) {
    std::wstring caminho = L"Z:" + fs::path(std::string(ORVEL_RAIZ) + "/desktop/icons/icon.ico").wstring();
    for (auto& c : caminho)
        if (c == L'/')
            c = L'\\';
    std::ifstream entrada(fs::path(caminho), std::ios::binary);
    const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(entrada), {}};
    auto u32 = [&](std::size_t i) {
        return std::uint32_t(ico[i]) | std::uint32_t(ico[i + 1]) << 8 | std::uint32_t(ico[i + 2]) << 16 |
               std::uint32_t(ico[i + 3]) << 24;
    };
    for (std::size_t i = 0; ico.size() >= 6 && i < std::size_t(ico[4] | ico[5] << 8); ++i) {
        const std::size_t e = 6 + 16 * i;
        if (ico[e] != lado || ico[e + 1] != lado || (ico[e + 6] | ico[e + 7] << 8) != 32)
            continue;
        const std::size_t cor = u32(e + 12) + u32(u32(e + 12)); // pixels after the BITMAPINFOHEADER
        const std::size_t linha = std::size_t(lado) * 4;
        if (cor + linha * lado > ico.size())
            return {};
        std::vector<std::uint8_t> rgba(linha * lado);
        for (int y = 0; y < lado; ++y) {
            const std::uint8_t* de = &ico[cor + linha * (lado - 1 - y)];
            for (int x = 0; x < lado; ++x) {
                std::uint8_t* para = &rgba[linha * y + 4 * x];
                para[0] = de[4 * x + 2];
                para[1] = de[4 * x + 1];
                para[2] = de[4 * x];
                para[3] = de[4 * x + 3];
            }
        }
        return rgba;
    }
    return {};
}

} // namespace

// This test program carries the program icon as its icon group 32512 (icone_test.rc), as both programs do.
TEST(IconePadrao, CarregaOIconeDoProgramaNoTamanhoGrandeDoSistema) {
    const int lado = GetSystemMetrics(SM_CXICON);
    ASSERT_EQ(GetSystemMetrics(SM_CYICON), lado);
    const auto esperado = rgba_do_ico(lado);
    ASSERT_FALSE(esperado.empty()) << "icon.ico has no 32-bit image of " << lado << " px";

    const auto icone = sistema::carregar_icone_padrao();
    ASSERT_TRUE(icone.has_value());
    EXPECT_EQ(icone->largura, lado);
    EXPECT_EQ(icone->altura, lado);
    // Pixel for pixel the file's image: top row first, red before blue, its own alpha (the rounded
    // corners transparent).
    EXPECT_TRUE(icone->rgba == esperado);
    ASSERT_EQ(icone->rgba.size(), esperado.size());
    EXPECT_EQ(icone->rgba[3], 0);
}

// Programs without the resource, or with a monochrome icon (no colour bitmap), have no default icon. Each
// case is a helper program of its own, since the loader reads the program's own module.
TEST(IconePadrao, SemRecursoOuMonocromaticoNaoHaIcone) {
    struct Caso {
        const char* programa;
        const char* saida;
    };
    const Caso casos[] = {
        {"mostra_icone.exe", "recurso:nao\nicone:nenhum\n"},
        {"mostra_icone_monocromatico.exe", "recurso:sim\nicone:nenhum\n"},
    };
    for (const auto& caso : casos) {
        auto r =
            sistema::processos_do_sistema().executar({.programa = apoio::pasta_programas() / caso.programa});
        ASSERT_TRUE(r) << caso.programa << ": " << r.erro();
        std::string saida;
        for (char c : r->saida)
            if (c != '\r')
                saida += c;
        EXPECT_EQ(saida, caso.saida) << caso.programa;
    }
}
