// The package's own plug-in (32-bit), through the 32-bit probe: run only where this machine starts 32-bit
// programs (elsewhere its case reports itself skipped, and plugin_pacote_x64_test runs it on the 64-bit
// build of the plug-in).
#include "casos_plugin_pacote.hpp"

namespace {

INSTANTIATE_TEST_SUITE_P(Real, PluginPacote, testing::Values(Sonda{"x86", "desktop/nsis/sonda-plugin.exe"}),
                         nome_da_sonda);

} // namespace
