// Work handed to the UI thread from any thread: a queue drained by a message-only window on the UI thread,
// woken by a posted message (which, unlike a thread message, also reaches it inside the system's modal
// loops, such as a window move).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <windows.h>

namespace casca::win32 {

class FilaInterface : public std::enable_shared_from_this<FilaInterface> {
    struct Chave {};

public:
    explicit FilaInterface(Chave) {}
    // Made on the UI thread; nothing when its window cannot be created.
    static std::shared_ptr<FilaInterface> criar();
    ~FilaInterface();
    FilaInterface(const FilaInterface&) = delete;
    FilaInterface& operator=(const FilaInterface&) = delete;

    // Runs `trabalho` on the UI thread: at once when called there, else from its message loop.
    void executar(std::function<void()> trabalho);
    // Always from the message loop, also when called on the UI thread.
    void depois(std::function<void()> trabalho);
    // No more work: what is queued is dropped, later work is ignored. UI thread.
    void encerrar();

    bool na_thread() const { return std::this_thread::get_id() == fio_; }

private:
    static LRESULT CALLBACK procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l);
    void drenar();

    std::thread::id fio_ = std::this_thread::get_id();
    HWND janela_ = nullptr;
    std::mutex trava_;
    std::deque<std::function<void()>> trabalhos_;
    bool encerrada_ = false;
};

} // namespace casca::win32
