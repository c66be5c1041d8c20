// Entry of orvel-rp-launcher.
#include "inicio.hpp"

int main() {
    inicio::iniciar_launcher();
}
