// Writes its arguments (the program path left out), one per line, to the file named by
// ORVEL_REGISTRO_ARGUMENTOS, then creates that name followed by ".pronto".
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* destino = std::getenv("ORVEL_REGISTRO_ARGUMENTOS");
    if (!destino)
        return 2;
    {
        std::ofstream saida(destino, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            saida << argv[i] << '\n';
    }
    std::ofstream(std::string(destino) + ".pronto").put('1');
    return 0;
}
