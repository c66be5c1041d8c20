// The Windows application. Its web view is Microsoft Edge WebView2, which this build cannot carry (no SDK
// here), so building the application fails with that description and the program ends at start.
#include "casca/aplicacao_base.hpp"

namespace casca {

orvel::Resultado<std::unique_ptr<AplicacaoBase>> criar_aplicacao(Partes) {
    return orvel::erro(std::string("this build carries no web view: the WebView2 backend is not built here"));
}

} // namespace casca
