// The launcher's installer package as the build made it for the setup program: a 32-bit program, run only
// where this machine starts 32-bit programs (elsewhere every case reports itself skipped, and its 64-bit
// twin runs the same cases in pacote_launcher_x64_test).
#include "casos_pacote_launcher.hpp"

namespace {

INSTANTIATE_TEST_SUITE_P(Real, PacoteLauncher,
                         testing::Values(Pacote{"x86",
                                                do_build("desktop/nsis/Orvel-RP-Launcher_" +
                                                         std::string(definicoes::versao) + "_x86-setup.exe"),
                                                do_build("desktop/orvel-rp-launcher.exe")}),
                         nome_do_pacote);

} // namespace
