// Prints what this program's default window icon loader gives, for the icon tests: "recurso:sim" when the
// program's icon group 32512 loads as an icon at the system's large-icon size (else "recurso:nao"), then
// "icone:<width>x<height>" or "icone:nenhum". Built twice: as it is, without any icon, and as
// mostra_icone_monocromatico, carrying a monochrome icon (icone_monocromatico.rc).
#include "alca.hpp"
#include "sistema/icone.hpp"

#include <cstdio>
#include <windows.h>

int main() {
    const orvel::Alca<orvel::TracosNulo<HICON, DestroyIcon>> icone(
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0)));
    std::printf("recurso:%s\n", icone ? "sim" : "nao");
    const auto carregado = sistema::carregar_icone_padrao();
    if (carregado)
        std::printf("icone:%dx%d\n", carregado->largura, carregado->altura);
    else
        std::printf("icone:nenhum\n");
    return 0;
}
