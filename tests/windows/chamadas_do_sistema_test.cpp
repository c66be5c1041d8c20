// What Windows and the web view call back (the UI-thread queue's window procedure, the handlers of the web
// view's events): work of ours that throws ends there, and nothing is thrown through the system's frames.
#include "casca/win32/fila_interface.hpp"
#include "casca/win32/webview2.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(ChamadasDoSistema, TrabalhoQueLancaNaFilaDaInterfaceTerminaAli) {
    auto fila = casca::win32::FilaInterface::criar();
    ASSERT_TRUE(fila);
    bool depois = false;
    fila->depois([] { throw std::runtime_error("trabalho que falha"); });
    fila->depois([&] {
        depois = true;
        PostQuitMessage(0);
    });
    EXPECT_NO_THROW({
        MSG mensagem;
        while (GetMessageW(&mensagem, nullptr, 0, 0) > 0)
            DispatchMessageW(&mensagem);
    });
    EXPECT_TRUE(depois) << "the work queued after the one that threw still ran";
    fila->encerrar();
}

TEST(ChamadasDoSistema, RetornoQueLancaRespondeFalhaAoWebView) {
    auto retorno = casca::win32::retorno<ICoreWebView2WebMessageReceivedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) -> HRESULT { throw std::bad_alloc(); });
    HRESULT resultado = S_OK;
    EXPECT_NO_THROW(resultado = retorno->Invoke(nullptr, nullptr));
    EXPECT_EQ(resultado, E_FAIL);
}

} // namespace
