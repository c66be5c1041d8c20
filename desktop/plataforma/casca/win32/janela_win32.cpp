/*
 * Hosts a top-level Win32 window for a JanelaWin32. criar registers one window class and creates
 * the window with the object's address as its creation parameter, then applies shadow, icon, size,
 * centring and visibility in that order. The window procedure finds the object again through the
 * window's user data and forwards size, move and focus changes to the Eventos handlers. On
 * WM_DESTROY it hands over the destroyed handler once and detaches the object. Each public
 * operation except monitor_primario first checks through viva that the handle still names a live
 * window, and logical sizes are multiplied by the scale of the window's current monitor.
 */
#include "casca/win32/janela_win32.hpp"

#include "sistema/windows/texto_windows.hpp"

#include <cmath>
#include <dwmapi.h>
#include <vector>

namespace casca::win32 {

namespace {

constexpr wchar_t classe_janela[] = L"OrvelCascaJanela";

// Reads GetLastError into the message, so it must be called right after the failing call, before
// another call can overwrite the thread's last error.
orvel::Vazio falha(const char* o_que) {
    return orvel::erro(std::string(o_que) + " (os error " + std::to_string(GetLastError()) + ")");
}

// The monitor's DPI: GetDpiForMonitor where the system has it (shcore), else the screen's.
UINT dpi_do_monitor(HMONITOR monitor) {
    using Funcao = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Resolved once per process, on first use, and the library is never freed, so the pointer
    // stays valid. Without shcore or its export the pointer is null and every call takes the
    // fallback.
    static const auto obter = []() -> Funcao {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<Funcao>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 0, y = 0;
    // Only the horizontal DPI is used, and a zero result counts as a failure.
    if (obter && SUCCEEDED(obter(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0)
        return x;
    // Fallback: the screen DC's DPI, the same for every monitor, and 96 (scale 1.0) when no screen
    // DC can be had or it reports nothing.
    HDC tela = GetDC(nullptr);
    const int dpi = tela ? GetDeviceCaps(tela, LOGPIXELSX) : 96;
    if (tela)
        ReleaseDC(nullptr, tela);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

bool registrar_classe(WNDPROC procedimento) {
    // The static runs the registration only once, so only the procedure passed on the first call
    // is ever registered. A class already registered in the process also counts as success.
    static const bool registrada = [procedimento] {
        WNDCLASSEXW classe{};
        classe.cbSize = sizeof classe;
        classe.lpfnWndProc = procedimento;
        classe.hInstance = GetModuleHandleW(nullptr);
        classe.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        classe.lpszClassName = classe_janela;
        return RegisterClassExW(&classe) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registrada;
}

// A borderless window keeps the system's drop shadow when the desktop compositor draws its (empty) frame.
void manter_sombra(HWND janela) {
    const DWMNCRENDERINGPOLICY politica = DWMNCRP_ENABLED;
    DwmSetWindowAttribute(janela, DWMWA_NCRENDERING_POLICY, &politica, sizeof politica);
    const MARGINS margens{1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(janela, &margens);
}

} // namespace

// Builds a 32-bit top-down DIB section plus a 1-bit mask and combines them into an icon. Both
// bitmaps are held by handles that delete them when the function returns, on success and on every
// early return.
JanelaWin32::Icone icone_de(const sistema::IconeRgba& icone) {
    using Bitmap = orvel::Alca<orvel::TracosNulo<HBITMAP, DeleteObject>>;

    const int largura = icone.largura, altura = icone.altura;
    // Rejects non-positive sizes and buffers shorter than width × height × 4 bytes; extra bytes
    // are ignored. Example: a 32×32 icon needs at least 4096 bytes.
    if (largura <= 0 || altura <= 0 || icone.rgba.size() < std::size_t(largura) * altura * 4)
        return {};
    BITMAPV5HEADER cabecalho{};
    cabecalho.bV5Size = sizeof cabecalho;
    cabecalho.bV5Width = largura;
    cabecalho.bV5Height = -altura; // top-down rows
    cabecalho.bV5Planes = 1;
    cabecalho.bV5BitCount = 32;
    // BI_BITFIELDS with these masks puts each pixel in memory as the bytes blue, green, red,
    // alpha, which is the order the copy below writes.
    cabecalho.bV5Compression = BI_BITFIELDS;
    cabecalho.bV5RedMask = 0x00FF0000;
    cabecalho.bV5GreenMask = 0x0000FF00;
    cabecalho.bV5BlueMask = 0x000000FF;
    cabecalho.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC tela = GetDC(nullptr);
    Bitmap cor(
        CreateDIBSection(tela, reinterpret_cast<BITMAPINFO*>(&cabecalho), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (tela)
        ReleaseDC(nullptr, tela);
    if (!cor)
        return {};
    // Red, green, blue, alpha become the bitmap's blue, green, red, alpha.
    auto* destino = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < std::size_t(largura) * altura; ++i) {
        destino[i * 4 + 0] = icone.rgba[i * 4 + 2];
        destino[i * 4 + 1] = icone.rgba[i * 4 + 1];
        destino[i * 4 + 2] = icone.rgba[i * 4 + 0];
        destino[i * 4 + 3] = icone.rgba[i * 4 + 3];
    }
    // The alpha channel decides; the mask is all "opaque" for the systems that read it.
    const std::vector<std::uint8_t> zeros(std::size_t((largura + 15) / 16 * 2) * altura, 0);
    // Mask rows are padded to whole 16-bit words: a width of 20 gives (20 + 15) / 16 × 2 = 4 bytes
    // per row. An all-zero AND mask leaves every pixel opaque.
    Bitmap mascara(CreateBitmap(largura, altura, 1, 1, zeros.data()));
    if (!mascara)
        return {};
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = cor.get();
    info.hbmMask = mascara.get();
    // If CreateIconIndirect fails the handle is null, giving the same empty Icone as the early
    // returns.
    return JanelaWin32::Icone(CreateIconIndirect(&info));
}

// If GetMonitorInfoW fails, the zero-initialised info gives an empty area at 0,0. The scale is the
// monitor's DPI over 96: 144 DPI gives 1.5.
Monitor monitor_de(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT& area = info.rcWork;
    return Monitor{area.left, area.top, area.right - area.left, area.bottom - area.top,
                   dpi_do_monitor(monitor) / 96.0};
}

// Chave is private, so only members such as criar can name it, while make_shared can still call
// this public constructor.
JanelaWin32::JanelaWin32(Chave, std::string rotulo) : rotulo_(std::move(rotulo)) {}

orvel::Resultado<std::shared_ptr<JanelaWin32>>
JanelaWin32::criar(const OpcoesJanela& opcoes, const std::optional<sistema::IconeRgba>& icone) {
    if (!registrar_classe(procedimento))
        return orvel::erro(falha("cannot register the window class").erro());
    // WS_SYSMENU and WS_MINIMIZEBOX are in every style. Decorations choose between a caption and a
    // bare popup, and the thick frame and maximize box follow their own options.
    DWORD estilo = WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
    estilo |= opcoes.decoracoes ? WS_CAPTION : WS_POPUP;
    if (opcoes.redimensionavel)
        estilo |= WS_THICKFRAME;
    if (opcoes.maximizavel)
        estilo |= WS_MAXIMIZEBOX;
    auto janela = std::make_shared<JanelaWin32>(Chave{}, opcoes.rotulo);
    // Created at 1×1 in the default place because the scale depends on the monitor the window
    // lands on; definir_tamanho sizes it afterwards. The last argument becomes lpCreateParams,
    // which the window procedure stores on WM_NCCREATE.
    janela->janela_ = CreateWindowExW(
        WS_EX_APPWINDOW, classe_janela, sistema::windows::largo_substituindo(opcoes.titulo).c_str(), estilo,
        CW_USEDEFAULT, CW_USEDEFAULT, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), janela.get());
    if (!janela->janela_)
        return orvel::erro(falha("cannot create the window").erro());
    if (!opcoes.decoracoes)
        manter_sombra(janela->janela_);
    // An icon whose pixels do not make one is dropped without error, and no WM_SETICON is sent.
    if (icone) {
        janela->icone_ = icone_de(*icone);
        if (janela->icone_) {
            SendMessageW(janela->janela_, WM_SETICON, ICON_BIG,
                         reinterpret_cast<LPARAM>(janela->icone_.get()));
            SendMessageW(janela->janela_, WM_SETICON, ICON_SMALL,
                         reinterpret_cast<LPARAM>(janela->icone_.get()));
        }
    }
    (void)janela->definir_tamanho(opcoes.largura, opcoes.altura);
    // Centring runs after sizing because it uses the window's current outer rectangle. The errors
    // of both steps are ignored, so the window is returned even if they fail.
    if (opcoes.centralizada)
        (void)janela->centralizar();
    if (opcoes.visivel) {
        // SW_SHOWNOACTIVATE shows an unfocused window without taking activation from the current
        // one.
        ShowWindow(janela->janela_, opcoes.focada ? SW_SHOW : SW_SHOWNOACTIVATE);
        if (opcoes.focada)
            (void)janela->focar();
    }
    return janela;
}

JanelaWin32::~JanelaWin32() {
    // Events are cleared first, so destroying the window from the destructor calls no handler,
    // destruida included, on an object being torn down.
    eventos_ = {};
    if (janela_ && IsWindow(janela_))
        DestroyWindow(janela_);
}

namespace {

// A window's event handler, called from the window procedure: nothing is thrown through Windows.
void avisar(const std::function<void()>& evento) {
    if (!evento)
        return;
    try {
        evento();
    } catch (...) {
    }
}

} // namespace

LRESULT CALLBACK JanelaWin32::procedimento(HWND hwnd, UINT mensagem, WPARAM w, LPARAM l) {
    // WM_NCCREATE is the first message that carries the creation parameters. Messages arriving
    // before it find no object and go straight to DefWindowProcW.
    if (mensagem == WM_NCCREATE) {
        auto* criacao = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));
    }
    auto* janela = reinterpret_cast<JanelaWin32*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!janela)
        return DefWindowProcW(hwnd, mensagem, w, l);
    switch (mensagem) {
    case WM_SIZE:
        avisar(janela->eventos_.redimensionada);
        break;
    case WM_MOVE:
        avisar(janela->eventos_.movida);
        break;
    case WM_SETFOCUS:
        avisar(janela->eventos_.focada);
        return 0;
    case WM_DPICHANGED: {
        // The size the system suggests for the new monitor's scale keeps the logical size.
        const auto* sugerido = reinterpret_cast<const RECT*>(l);
        SetWindowPos(hwnd, nullptr, sugerido->left, sugerido->top, sugerido->right - sugerido->left,
                     sugerido->bottom - sugerido->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY: {
        // The handler is moved out and all events cleared before it runs, so it is called at most
        // once and any re-entrant message finds no handlers. The handle is still valid during the
        // call. Afterwards janela_ and the user data are cleared, so later messages such as
        // WM_NCDESTROY reach only DefWindowProcW and viva reports the window gone.
        auto destruida = std::move(janela->eventos_.destruida);
        janela->eventos_ = {};
        avisar(destruida);
        janela->janela_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, mensagem, w, l);
}

// Both checks are needed: janela_ is cleared on WM_DESTROY, and IsWindow catches a handle that no
// longer names a window.
orvel::Vazio JanelaWin32::viva() const {
    return janela_ && IsWindow(janela_) ? orvel::Vazio{}
                                        : orvel::erro(std::string("the window was destroyed"));
}

double JanelaWin32::escala() const {
    // The nearest monitor is used, so a window that is off every screen still gets a scale.
    return dpi_do_monitor(MonitorFromWindow(janela_, MONITOR_DEFAULTTONEAREST)) / 96.0;
}

orvel::Resultado<std::optional<Monitor>> JanelaWin32::monitor_atual() {
    if (auto v = viva(); !v)
        return orvel::erro(v.erro());
    // With MONITOR_DEFAULTTONULL, a window on no monitor gives an empty optional rather than an
    // error.
    HMONITOR monitor = MonitorFromWindow(janela_, MONITOR_DEFAULTTONULL);
    return monitor ? std::optional<Monitor>(monitor_de(monitor)) : std::nullopt;
}

orvel::Resultado<std::optional<Monitor>> JanelaWin32::monitor_primario() {
    // The primary monitor has its origin at (0, 0) of the virtual screen, and DEFAULTTOPRIMARY
    // covers any other case. No live window is needed.
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    return monitor ? std::optional<Monitor>(monitor_de(monitor)) : std::nullopt;
}

orvel::Vazio JanelaWin32::definir_tamanho(double largura, double altura) {
    if (auto v = viva(); !v)
        return v;
    // Written as a negated range test so that NaN fails it too. Sizes from 1 up to just under a
    // million logical pixels pass.
    if (!(largura >= 1 && altura >= 1 && largura < 1e6 && altura < 1e6))
        return orvel::erro(std::string("invalid window size"));
    const double s = escala();
    // Converts the logical client size to physical pixels, then AdjustWindowRectEx adds the frame
    // of the window's current styles. Example: 800×600 at 144 DPI is a 1200×900 client area, which
    // the border and caption enlarge when the window is decorated.
    RECT area{0, 0, static_cast<LONG>(std::lround(largura * s)), static_cast<LONG>(std::lround(altura * s))};
    AdjustWindowRectEx(&area, static_cast<DWORD>(GetWindowLongPtrW(janela_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(janela_, GWL_EXSTYLE)));
    if (!SetWindowPos(janela_, nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        return falha("cannot size the window");
    return {};
}

orvel::Vazio JanelaWin32::centralizar() {
    if (auto v = viva(); !v)
        return v;
    const Monitor m = monitor_de(MonitorFromWindow(janela_, MONITOR_DEFAULTTONEAREST));
    RECT fora{};
    GetWindowRect(janela_, &fora);
    // Centred in the work area, which excludes the taskbar. A 1200-pixel-wide window in a
    // 1920-pixel work area starting at 0 goes to x = 360. A window larger than the area gets an
    // offset left of or above it.
    const int x = m.x + (m.largura - (fora.right - fora.left)) / 2;
    const int y = m.y + (m.altura - (fora.bottom - fora.top)) / 2;
    if (!SetWindowPos(janela_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        return falha("cannot move the window");
    return {};
}

orvel::Vazio JanelaWin32::mostrar() {
    if (auto v = viva(); !v)
        return v;
    ShowWindow(janela_, SW_SHOW);
    return {};
}

orvel::Vazio JanelaWin32::desminimizar() {
    if (auto v = viva(); !v)
        return v;
    // Only a minimized window is restored; a maximized or normal one is left as it is.
    if (IsIconic(janela_))
        ShowWindow(janela_, SW_RESTORE);
    return {};
}

orvel::Vazio JanelaWin32::focar() {
    if (auto v = viva(); !v)
        return v;
    // The system may refuse to bring the window to the foreground. That refusal is reported as an
    // error, and keyboard focus is set only after it succeeds.
    if (!SetForegroundWindow(janela_))
        return falha("cannot bring the window to the foreground");
    SetFocus(janela_);
    return {};
}

orvel::Vazio JanelaWin32::minimizar() {
    if (auto v = viva(); !v)
        return v;
    ShowWindow(janela_, SW_MINIMIZE);
    return {};
}

orvel::Vazio JanelaWin32::fechar() {
    if (auto v = viva(); !v)
        return v;
    // Posted, not sent, so the close is handled later on the window's message loop, where
    // DefWindowProcW's default WM_CLOSE handling destroys the window.
    if (!PostMessageW(janela_, WM_CLOSE, 0, 0))
        return falha("cannot close the window");
    return {};
}

orvel::Vazio JanelaWin32::destruir() {
    if (auto v = viva(); !v)
        return v;
    HWND alvo = janela_;
    // DestroyWindow delivers WM_DESTROY before it returns, so destruida has already run and
    // janela_ has already been cleared by the time it returns.
    if (!DestroyWindow(alvo))
        return falha("cannot destroy the window");
    janela_ = nullptr;
    return {};
}

orvel::Vazio JanelaWin32::iniciar_arraste() {
    if (auto v = viva(); !v)
        return v;
    // The page starts a drag on the primary button. The pointer state here is that of the physical
    // buttons, and the left-handed setting makes the right one primary.
    const int primario = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    // The pointer state here is that of the physical buttons, and the high bit means the button is
    // down at this moment.
    if (!(GetAsyncKeyState(primario) & 0x8000))
        return orvel::erro(std::string("the pointer button was already released"));
    // The system's own move loop, as a press on a caption where the pointer is.
    POINT ponteiro{};
    GetCursorPos(&ponteiro);
    // Any mouse capture the thread holds is released first. The posted caption press at the
    // pointer's screen position then makes DefWindowProcW run the system move loop, as a drag on a
    // real title bar would.
    ReleaseCapture();
    PostMessageW(janela_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(ponteiro.x, ponteiro.y));
    return {};
}

orvel::Resultado<bool> JanelaWin32::visivel() {
    if (auto v = viva(); !v)
        return orvel::erro(v.erro());
    return IsWindowVisible(janela_) != FALSE;
}

orvel::Resultado<Posicao> JanelaWin32::posicao_externa() {
    if (auto v = viva(); !v)
        return orvel::erro(v.erro());
    RECT fora{};
    if (!GetWindowRect(janela_, &fora))
        return orvel::erro(falha("cannot read the window's place").erro());
    // Screen coordinates of the outer frame, borders included.
    return Posicao{fora.left, fora.top};
}

orvel::Resultado<Tamanho> JanelaWin32::tamanho_externo() {
    if (auto v = viva(); !v)
        return orvel::erro(v.erro());
    RECT fora{};
    if (!GetWindowRect(janela_, &fora))
        return orvel::erro(falha("cannot read the window's size").erro());
    // The outer frame size in physical pixels, not the logical client size that definir_tamanho
    // takes.
    return Tamanho{static_cast<std::uint32_t>(fora.right - fora.left),
                   static_cast<std::uint32_t>(fora.bottom - fora.top)};
}

} // namespace casca::win32
