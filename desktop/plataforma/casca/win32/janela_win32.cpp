#include "casca/win32/janela_win32.hpp"

#include "sistema/windows/texto_windows.hpp"

#include <cmath>

namespace casca::win32 {

namespace {

constexpr wchar_t classe_janela[] = L"OrvelCascaJanela";

orvel::Vazio falha(const char* o_que) {
    return orvel::erro(std::string(o_que) + " (os error " + std::to_string(GetLastError()) + ")");
}

// The monitor's DPI: GetDpiForMonitor where the system has it (shcore), else the screen's.
UINT dpi_do_monitor(HMONITOR monitor) {
    using Funcao = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto obter = []() -> Funcao {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<Funcao>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 0, y = 0;
    if (obter && SUCCEEDED(obter(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0)
        return x;
    HDC tela = GetDC(nullptr);
    const int dpi = tela ? GetDeviceCaps(tela, LOGPIXELSX) : 96;
    if (tela)
        ReleaseDC(nullptr, tela);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

bool registrar_classe() {
    static const bool registrada = [] {
        WNDCLASSEXW classe{};
        classe.cbSize = sizeof classe;
        classe.lpfnWndProc = DefWindowProcW;
        classe.hInstance = GetModuleHandleW(nullptr);
        classe.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        classe.lpszClassName = classe_janela;
        return RegisterClassExW(&classe) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registrada;
}

} // namespace

Monitor monitor_de(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT& area = info.rcWork;
    return Monitor{area.left, area.top, area.right - area.left, area.bottom - area.top,
                   dpi_do_monitor(monitor) / 96.0};
}

JanelaWin32::JanelaWin32(Chave, std::string rotulo) : rotulo_(std::move(rotulo)) {}

orvel::Resultado<std::shared_ptr<JanelaWin32>> JanelaWin32::criar(const OpcoesJanela& opcoes) {
    if (!registrar_classe())
        return orvel::erro(falha("cannot register the window class").erro());
    DWORD estilo = WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
    estilo |= opcoes.decoracoes ? WS_CAPTION : WS_POPUP;
    if (opcoes.redimensionavel)
        estilo |= WS_THICKFRAME;
    if (opcoes.maximizavel)
        estilo |= WS_MAXIMIZEBOX;
    auto janela = std::make_shared<JanelaWin32>(Chave{}, opcoes.rotulo);
    janela->janela_ = CreateWindowExW(
        WS_EX_APPWINDOW, classe_janela, sistema::windows::largo_substituindo(opcoes.titulo).c_str(), estilo,
        CW_USEDEFAULT, CW_USEDEFAULT, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!janela->janela_)
        return orvel::erro(falha("cannot create the window").erro());
    (void)janela->definir_tamanho(opcoes.largura, opcoes.altura);
    if (opcoes.centralizada)
        (void)janela->centralizar();
    if (opcoes.visivel) {
        ShowWindow(janela->janela_, opcoes.focada ? SW_SHOW : SW_SHOWNOACTIVATE);
        if (opcoes.focada)
            (void)janela->focar();
    }
    return janela;
}

JanelaWin32::~JanelaWin32() {
    if (janela_ && IsWindow(janela_))
        DestroyWindow(janela_);
}

orvel::Vazio JanelaWin32::viva() const {
    return janela_ && IsWindow(janela_) ? orvel::Vazio{}
                                        : orvel::erro(std::string("the window was destroyed"));
}

double JanelaWin32::escala() const {
    return dpi_do_monitor(MonitorFromWindow(janela_, MONITOR_DEFAULTTONEAREST)) / 96.0;
}

orvel::Resultado<std::optional<Monitor>> JanelaWin32::monitor_atual() {
    if (auto v = viva(); !v)
        return orvel::erro(v.erro());
    HMONITOR monitor = MonitorFromWindow(janela_, MONITOR_DEFAULTTONULL);
    return monitor ? std::optional<Monitor>(monitor_de(monitor)) : std::nullopt;
}

orvel::Resultado<std::optional<Monitor>> JanelaWin32::monitor_primario() {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    return monitor ? std::optional<Monitor>(monitor_de(monitor)) : std::nullopt;
}

orvel::Vazio JanelaWin32::definir_tamanho(double largura, double altura) {
    if (auto v = viva(); !v)
        return v;
    if (!(largura >= 1 && altura >= 1 && largura < 1e6 && altura < 1e6))
        return orvel::erro(std::string("invalid window size"));
    const double s = escala();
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
    if (IsIconic(janela_))
        ShowWindow(janela_, SW_RESTORE);
    return {};
}

orvel::Vazio JanelaWin32::focar() {
    if (auto v = viva(); !v)
        return v;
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
    if (!PostMessageW(janela_, WM_CLOSE, 0, 0))
        return falha("cannot close the window");
    return {};
}

orvel::Vazio JanelaWin32::destruir() {
    if (auto v = viva(); !v)
        return v;
    if (!DestroyWindow(janela_))
        return falha("cannot destroy the window");
    janela_ = nullptr;
    return {};
}

orvel::Vazio JanelaWin32::iniciar_arraste() {
    if (auto v = viva(); !v)
        return v;
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000))
        return orvel::erro(std::string("the pointer button was already released"));
    // The system's own move loop, as a press on a caption.
    ReleaseCapture();
    PostMessageW(janela_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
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
    return Posicao{fora.left, fora.top};
}

orvel::Resultado<Tamanho> JanelaWin32::tamanho_externo() {
    if (auto v = viva(); !v)
        return orvel::erro(v.erro());
    RECT fora{};
    if (!GetWindowRect(janela_, &fora))
        return orvel::erro(falha("cannot read the window's size").erro());
    return Tamanho{static_cast<std::uint32_t>(fora.right - fora.left),
                   static_cast<std::uint32_t>(fora.bottom - fora.top)};
}

} // namespace casca::win32
