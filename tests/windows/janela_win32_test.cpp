// The Win32 window host under Wine: the launcher's window created hidden, then fitted, centred and shown
// by the start-up hook; its icon; and the drag started on the primary pointer button, with the buttons as
// they come and swapped by the left-handed setting.
#include "casca/win32/janela_win32.hpp"
#include "inicio.hpp"
#include "native/casca_falsa.hpp"

#include <gtest/gtest.h>

namespace {

// Hands the start-up hook the test's own window under the label "main" and no window under any
// other label, so inicio::ao_iniciar fits and shows exactly the window created here.
class AplicacaoComJanela : public teste::AplicacaoFalsa {
public:
    // Must be set before the hook runs; until then "main" also answers with no window.
    std::shared_ptr<casca::Janela> janela_real;
    std::shared_ptr<casca::Janela> janela(std::string_view rotulo) override {
        return rotulo == "main" ? janela_real : nullptr;
    }
};

// Drains the thread's queue without blocking, dispatching each message, so whatever was queued for
// the window is handled before the test reads its state.
void processar_mensagens() {
    MSG mensagem;
    while (PeekMessageW(&mensagem, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&mensagem);
}

// The left-handed setting (primary and secondary pointer buttons swapped), which belongs to the user's
// session: set for the test, put back as it was on every way out.
class BotoesTrocados {
public:
    // SwapMouseButton returns whether the buttons were swapped before the call; that earlier state
    // is kept and put back by the destructor.
    explicit BotoesTrocados(bool trocados) : antes_(SwapMouseButton(trocados ? TRUE : FALSE)) {}
    ~BotoesTrocados() { SwapMouseButton(antes_); }
    // Not copyable, so the session's setting is put back exactly once.
    BotoesTrocados(const BotoesTrocados&) = delete;
    BotoesTrocados& operator=(const BotoesTrocados&) = delete;

private:
    BOOL antes_;
};

// One synthetic button event with no movement flag, so it acts wherever the cursor already is
// (SetCursorPos places it first).
void enviar_botao(DWORD evento) {
    INPUT entrada{};
    entrada.type = INPUT_MOUSE;
    entrada.mi.dwFlags = evento;
    SendInput(1, &entrada, sizeof entrada);
}

// Waits until the physical button `tecla` reads as `apertado`; the limit is only a safety net.
bool esperar_botao(int tecla, bool apertado) {
    // At most 500 tries 10 ms apart, about five seconds in all.
    for (int i = 0; i < 500; ++i) {
        // The high bit of GetAsyncKeyState is set while the button is down.
        if (((GetAsyncKeyState(tecla) & 0x8000) != 0) == apertado)
            return true;
        Sleep(10);
    }
    return false;
}

// A physical pointer button held down, let go on every way out.
class BotaoApertado {
public:
    // Pressed on construction; the destructor releases it and waits until the release shows, so
    // the next case starts with no button held, even after a failed assertion.
    BotaoApertado(DWORD descer, DWORD subir, int tecla) : subir_(subir), tecla_(tecla) {
        enviar_botao(descer);
    }
    ~BotaoApertado() {
        enviar_botao(subir_);
        esperar_botao(tecla_, false);
    }
    BotaoApertado(const BotaoApertado&) = delete;
    BotaoApertado& operator=(const BotaoApertado&) = delete;

private:
    DWORD subir_;
    int tecla_;
};

} // namespace

TEST(JanelaWin32, CriadaOcultaEDepoisAjustadaCentralizadaEMostrada) {
    // Skipped both when DISPLAY is unset and when it is empty.
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
        GTEST_SKIP() << "Wine creates windows only with a display";
    auto criada = casca::win32::JanelaWin32::criar(casca::OpcoesJanela{.rotulo = "main",
                                                                       .titulo = "Orvel RP",
                                                                       .largura = 1280,
                                                                       .altura = 760,
                                                                       .centralizada = true,
                                                                       .redimensionavel = false,
                                                                       .maximizavel = false,
                                                                       .decoracoes = false,
                                                                       .visivel = false});
    ASSERT_TRUE(criada) << criada.erro();
    auto janela = *criada;
    // A failed query falls back to true, so it fails the check instead of passing as hidden.
    EXPECT_EQ(janela->visivel().valor_ou(true), false);
    const LONG_PTR estilo = GetWindowLongPtrW(janela->hwnd(), GWL_STYLE);
    EXPECT_FALSE(estilo & WS_CAPTION) << "borderless";
    EXPECT_FALSE(estilo & WS_THICKFRAME) << "not resizable";
    EXPECT_FALSE(estilo & WS_MAXIMIZEBOX) << "not maximisable";

    // The monitor is read before the hook runs, since the expected size and position below are
    // derived from it.
    auto monitor = janela->monitor_atual();
    ASSERT_TRUE(monitor && *monitor);
    const casca::Monitor m = **monitor;

    AplicacaoComJanela aplicacao;
    aplicacao.janela_real = janela;
    // The hook finds the window through aplicacao.janela("main"), matching the rotulo given at
    // creation.
    inicio::ao_iniciar(aplicacao);
    processar_mensagens();

    // Expected outer size in pixels is the 1280 by 760 layout times the fit factor and the
    // monitor's scale: with f = 1 and scale 1.5 that is 1920 by 1140; on a 2560-wide monitor at x
    // = 0 the centred x is (2560 − 1920) / 2 = 320. One pixel of tolerance covers rounding.
    const double f = inicio::fator_ajuste(m.largura, m.altura, m.escala);
    const double largura = 1280.0 * f * m.escala, altura = 760.0 * f * m.escala;
    auto tamanho = janela->tamanho_externo();
    auto posicao = janela->posicao_externa();
    ASSERT_TRUE(tamanho && posicao);
    EXPECT_NEAR(tamanho->largura, largura, 1.0);
    EXPECT_NEAR(tamanho->altura, altura, 1.0);
    EXPECT_NEAR(posicao->x, m.x + (m.largura - largura) / 2, 1.0);
    EXPECT_NEAR(posicao->y, m.y + (m.altura - altura) / 2, 1.0);
    // Here the fallback is false, so only a real "shown" passes.
    EXPECT_EQ(janela->visivel().valor_ou(false), true);

    // After destruir, showing fails and visibility yields no value.
    ASSERT_TRUE(janela->destruir());
    EXPECT_FALSE(janela->mostrar());
    EXPECT_FALSE(janela->visivel());
}

TEST(JanelaWin32, OIconePadraoViraOIconeDaJanela) {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
        GTEST_SKIP() << "Wine creates windows only with a display";
    constexpr int lado = 16;
    // 16 by 16 pixels of red 200, green 100, blue 50, opaque except the first (top-left) pixel,
    // whose alpha is 0.
    sistema::IconeRgba icone{.rgba = {}, .largura = lado, .altura = lado};
    for (int i = 0; i < lado * lado; ++i)
        icone.rgba.insert(icone.rgba.end(), {200, 100, 50, static_cast<std::uint8_t>(i == 0 ? 0 : 255)});
    auto com_icone =
        casca::win32::JanelaWin32::criar(casca::OpcoesJanela{.rotulo = "com", .visivel = false}, icone);
    auto sem_icone = casca::win32::JanelaWin32::criar(casca::OpcoesJanela{.rotulo = "sem", .visivel = false});
    ASSERT_TRUE(com_icone && sem_icone);
    // A window created without an icon has no big icon set.
    EXPECT_EQ(SendMessageW((*sem_icone)->hwnd(), WM_GETICON, ICON_BIG, 0), 0);

    auto grande = reinterpret_cast<HICON>(SendMessageW((*com_icone)->hwnd(), WM_GETICON, ICON_BIG, 0));
    ASSERT_TRUE(grande);
    EXPECT_NE(SendMessageW((*com_icone)->hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(grande, &info));
    BITMAPINFO formato{};
    formato.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    formato.bmiHeader.biWidth = lado;
    // A negative height asks for top-down rows, so the first four bytes are the top-left pixel,
    // the transparent one.
    formato.bmiHeader.biHeight = -lado;
    formato.bmiHeader.biPlanes = 1;
    formato.bmiHeader.biBitCount = 32;
    formato.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(lado * lado * 4);
    HDC tela = GetDC(nullptr);
    // GetDIBits returns how many rows it copied; all 16 must come back.
    const int linhas = GetDIBits(tela, info.hbmColor, 0, lado, bgra.data(), &formato, DIB_RGB_COLORS);
    ReleaseDC(nullptr, tela);
    // GetIconInfo hands the caller its own colour and mask bitmaps, deleted here once read.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    ASSERT_EQ(linhas, lado);
    // Bytes 4 to 7 are the second pixel, an opaque one.
    EXPECT_EQ(std::vector<std::uint8_t>(bgra.begin() + 4, bgra.begin() + 8),
              (std::vector<std::uint8_t>{50, 100, 200, 255}))
        << "red, green, blue, alpha became the bitmap's blue, green, red, alpha";
    EXPECT_EQ(bgra[3], 0) << "the transparent pixel stays transparent";
}

TEST(JanelaWin32, OArrasteComecaComOBotaoPrimarioTambemComOsBotoesTrocados) {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
        GTEST_SKIP() << "Wine creates windows only with a display";
    auto criada = casca::win32::JanelaWin32::criar(casca::OpcoesJanela{.rotulo = "main",
                                                                       .largura = 400,
                                                                       .altura = 300,
                                                                       .centralizada = true,
                                                                       .decoracoes = false,
                                                                       .visivel = true});
    ASSERT_TRUE(criada) << criada.erro();
    auto janela = *criada;
    processar_mensagens();
    RECT r{};
    // Screen coordinates; its centre is where each press lands.
    GetWindowRect(janela->hwnd(), &r);

    struct Caso {
        bool trocados;       // the left-handed setting
        DWORD descer, subir; // the physical button pressed
        int tecla;
        bool arrasta; // the button is the primary one
    };
    // The drag is expected only when the pressed physical button is the primary one: left with the
    // setting off, right with it on.
    const Caso casos[] = {
        {false, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, VK_LBUTTON, true},
        {false, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, VK_RBUTTON, false},
        {true, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, VK_RBUTTON, true},
        {true, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, VK_LBUTTON, false},
    };
    for (const auto& caso : casos) {
        const std::string onde = std::string(caso.trocados ? "swapped" : "as they come") + ", physical " +
                                 (caso.tecla == VK_LBUTTON ? "left" : "right") + " button";
        // Lives for one iteration, so each case's setting is put back before the next case sets
        // its own.
        BotoesTrocados botoes(caso.trocados);
        ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON) != 0, caso.trocados) << onde;
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        {
            BotaoApertado botao(caso.descer, caso.subir, caso.tecla);
            ASSERT_TRUE(esperar_botao(caso.tecla, true)) << onde << ": the press reached the pointer state";
            const auto arraste = janela->iniciar_arraste();
            EXPECT_EQ(static_cast<bool>(arraste), caso.arrasta) << onde;
            // The drag is the system's move loop, asked for as a press on a caption. It is taken off the
            // queue, not run: Wine does not swap the buttons' messages, so with the setting on no release
            // of the left button would ever end that loop here.
            MSG pedido{};
            const bool pedido_feito =
                PeekMessageW(&pedido, janela->hwnd(), WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE) &&
                pedido.wParam == HTCAPTION;
            EXPECT_EQ(pedido_feito, caso.arrasta) << onde;
        }
        // Handles what the press and release left queued, so nothing carries into the next case.
        processar_mensagens();
    }
}
