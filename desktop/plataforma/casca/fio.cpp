/*
 * Runs a piece of work on a new thread with an 8 MiB stack and blocks until that thread ends,
 * through CreateThread on Windows and pthreads elsewhere. executar_em_fio_8mib wraps the work in a
 * lambda that stores any exception in a local exception_ptr. It passes that wrapper by address to
 * iniciar_e_aguardar, whose platform entry rodar calls it. After the join, a caught exception
 * becomes an error result. A failure to create the thread is turned into text by
 * mensagem_do_sistema and prefixed by erro_criacao.
 */
#include "casca/fio.hpp"

#include <exception>
#include <string>

#ifdef _WIN32
#include "sistema/windows/texto_windows.hpp"

#include <windows.h>
#else
#include <cstring>
#include <pthread.h>
#endif

namespace casca {

namespace {

std::string erro_criacao(const std::string& motivo) {
    return "unable to create thread with 8MiB stack: " + motivo;
}

#ifdef _WIN32
// The pointer refers to the wrapper owned by executar_em_fio_8mib. It stays alive because the
// creator waits for this thread before it returns.
DWORD WINAPI rodar(LPVOID dados) {
    (*static_cast<std::function<void()>*>(dados))();
    return 0;
}

std::string mensagem_do_sistema(DWORD codigo) {
    wchar_t* texto = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    std::string resultado = "os error " + std::to_string(codigo);
    if (n && texto) {
        std::string utf8 = sistema::windows::estreito_substituindo(std::wstring_view(texto, n));
        // The system text ends in a line break. Trimming it keeps the message on one line, for
        // example "<text> (os error 5)"; with no text the result is just "os error 5".
        while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' '))
            utf8.pop_back();
        resultado = utf8 + " (" + resultado + ")";
    }
    if (texto)
        LocalFree(texto);
    return resultado;
}
#else
void* rodar(void* dados) {
    (*static_cast<std::function<void()>*>(dados))();
    return nullptr;
}

std::string mensagem_do_sistema(int codigo) {
    return std::string(std::strerror(codigo)) + " (os error " + std::to_string(codigo) + ")";
}
#endif

// Starts the thread and waits for it to end.
orvel::Vazio iniciar_e_aguardar(std::function<void()>& trabalho) {
#ifdef _WIN32
    HANDLE fio =
        CreateThread(nullptr, pilha_8mib, rodar, &trabalho, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!fio)
        return orvel::erro(erro_criacao(mensagem_do_sistema(GetLastError())));
    WaitForSingleObject(fio, INFINITE);
    CloseHandle(fio);
#else
    pthread_attr_t atributos;
    if (int codigo = pthread_attr_init(&atributos))
        return orvel::erro(erro_criacao(mensagem_do_sistema(codigo)));
    // If the size cannot be set, no thread is created, but the attributes are still destroyed. The
    // first nonzero code is the one reported.
    int codigo = pthread_attr_setstacksize(&atributos, pilha_8mib);
    pthread_t fio{};
    if (!codigo)
        codigo = pthread_create(&fio, &atributos, rodar, &trabalho);
    pthread_attr_destroy(&atributos);
    if (codigo)
        return orvel::erro(erro_criacao(mensagem_do_sistema(codigo)));
    pthread_join(fio, nullptr);
#endif
    return {};
}

} // namespace

orvel::Vazio executar_em_fio_8mib(std::function<void()> trabalho) {
    // The thread's entry is called by the system, from C: an exception of the work is carried back here.
    std::exception_ptr excecao;
    std::function<void()> protegido = [&] {
        try {
            trabalho();
        } catch (...) {
            excecao = std::current_exception();
        }
    };
    auto iniciado = iniciar_e_aguardar(protegido);
    // A creation error is returned as it is. When the work threw nothing, the success is returned.
    if (!iniciado || !excecao)
        return iniciado;
    try {
        std::rethrow_exception(excecao);
    } catch (const std::exception& e) {
        return orvel::erro("the work on the 8MiB thread failed: " + std::string(e.what()));
    } catch (...) {
        return orvel::erro(std::string("the work on the 8MiB thread failed"));
    }
}

} // namespace casca
