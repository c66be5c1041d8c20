#include "casca/win32/fila_interface.hpp"

extern "C" IMAGE_DOS_HEADER __ImageBase; // the linker's name for the start of this module's image

namespace casca::win32 {

namespace {

constexpr UINT mensagem_trabalho = WM_APP + 1;
constexpr wchar_t classe_fila[] = L"OrvelCascaFila";

// The module this code is linked into: the class is registered for it, so that a copy of this code in a
// DLL loaded by a program that has its own (the tests' stand-in WebView2 runtime) keeps its own class and
// window procedure instead of finding the program's.
HINSTANCE este_modulo() {
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

} // namespace

std::shared_ptr<FilaInterface> FilaInterface::criar() {
    static const bool registrada = [] {
        WNDCLASSEXW classe{};
        classe.cbSize = sizeof classe;
        classe.lpfnWndProc = procedimento;
        classe.hInstance = este_modulo();
        classe.lpszClassName = classe_fila;
        return RegisterClassExW(&classe) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registrada)
        return nullptr;
    auto fila = std::make_shared<FilaInterface>(Chave{});
    fila->janela_ =
        CreateWindowExW(0, classe_fila, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, este_modulo(), nullptr);
    if (!fila->janela_)
        return nullptr;
    SetWindowLongPtrW(fila->janela_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(fila.get()));
    return fila;
}

FilaInterface::~FilaInterface() {
    if (janela_) {
        SetWindowLongPtrW(janela_, GWLP_USERDATA, 0);
        DestroyWindow(janela_);
    }
}

void FilaInterface::executar(std::function<void()> trabalho) {
    if (na_thread()) {
        std::unique_lock bloqueio(trava_);
        if (encerrada_)
            return;
        bloqueio.unlock();
        trabalho();
        return;
    }
    depois(std::move(trabalho));
}

void FilaInterface::depois(std::function<void()> trabalho) {
    std::unique_lock bloqueio(trava_);
    if (encerrada_)
        return;
    const bool vazia = trabalhos_.empty();
    trabalhos_.push_back(std::move(trabalho));
    bloqueio.unlock();
    if (vazia)
        PostMessageW(janela_, mensagem_trabalho, 0, 0);
}

void FilaInterface::encerrar() {
    std::deque<std::function<void()>> descartados;
    {
        std::lock_guard bloqueio(trava_);
        encerrada_ = true;
        descartados.swap(trabalhos_);
    }
}

void FilaInterface::drenar() {
    std::deque<std::function<void()>> lote;
    {
        std::lock_guard bloqueio(trava_);
        lote.swap(trabalhos_);
    }
    for (auto& trabalho : lote) {
        {
            std::lock_guard bloqueio(trava_);
            if (encerrada_)
                return;
        }
        try {
            trabalho();
        } catch (...) {
            // Run from the window procedure: work that fails unexpectedly ends here, the loop goes on.
        }
    }
}

LRESULT CALLBACK FilaInterface::procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == mensagem_trabalho) {
        if (auto* fila = reinterpret_cast<FilaInterface*>(GetWindowLongPtrW(janela, GWLP_USERDATA))) {
            const auto viva = fila->shared_from_this(); // a task may drop the application's reference
            viva->drenar();
        }
        return 0;
    }
    return DefWindowProcW(janela, mensagem, w, l);
}

} // namespace casca::win32
