// The plug-in's 64-bit build, the one inside the package's twin, through the 64-bit probe: runs everywhere.
#include "casos_plugin_pacote.hpp"

namespace {

INSTANTIATE_TEST_SUITE_P(Gemeo, PluginPacote,
                         testing::Values(Sonda{"x64", "tests/pacote-teste/sonda-plugin_x64.exe"}),
                         nome_da_sonda);

} // namespace
