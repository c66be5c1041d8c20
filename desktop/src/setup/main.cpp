// Entry of Orvel-RP-Setup: installs the launcher from the installer package it carries.
#include "setup/pacote.hpp"
#include "setup/partida.hpp"

int main() {
    return setup::iniciar_instalador(setup::instalador_embutido());
}
