// What the WebView2 SDK's static loader expects of the Visual C++ run time, which a mingw-w64 program does
// not carry: the stack-cookie check, the control-flow-guard dispatch, thread-safe local statics and the
// nothrow operator new under its Visual C++ name. Each follows the documented contract of the original.
#include "casca/win32/carregador_msvc.hpp"

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <windows.h>

extern "C" {

// Stack cookie: given its value before any code of the loader runs (see iniciar_cookie below).
std::uintptr_t __security_cookie = 0x00002B992DDFA232ull;

// Thread-safe local statics: the epoch each thread has seen, a thread-local variable that the loader reads
// through the image's TLS slot with section-relative offsets, so it lives in the image's TLS template.
__attribute__((section(".tls$ORV"), used)) int _Init_thread_epoch = INT_MIN;

extern char _tls_start;
extern ULONG _tls_index;

void _Init_thread_header(int* guarda);
void _Init_thread_footer(int* guarda);
void _Init_thread_abort(int* guarda);
}

// The cookie check and the guard dispatch keep every register but the ones they own (the caller's return
// value is live in RAX around the check; the dispatch target arrives in RAX), so they are written in
// assembly. A wrong cookie ends the process at once (__fastfail with FAST_FAIL_STACK_COOKIE_CHECK_FAILURE).
__asm__(".text\n"
        ".globl __security_check_cookie\n"
        "__security_check_cookie:\n"
        "    cmpq __security_cookie(%rip), %rcx\n"
        "    jne 1f\n"
        "    ret\n"
        "1:  movl $2, %ecx\n"
        "    int $0x29\n"
        ".globl orvel_despacho_guarda\n"
        "orvel_despacho_guarda:\n"
        "    jmp *%rax\n"
        ".data\n"
        ".p2align 3\n"
        ".globl __guard_dispatch_icall_fptr\n"
        "__guard_dispatch_icall_fptr:\n"
        "    .quad orvel_despacho_guarda\n"
        ".section .rdata,\"dr\"\n"
        ".globl orvel_epoca_secrel\n"
        "orvel_epoca_secrel:\n"
        "    .secrel32 _Init_thread_epoch\n"
        ".text\n");

namespace {

constexpr int nao_iniciada = 0;
constexpr int iniciando = -1;

std::mutex trava;
std::condition_variable mudou;
int epoca_global = INT_MIN;

// This thread's copy of _Init_thread_epoch, found as the loader finds it.
int& epoca_do_fio() {
    // TEB.ThreadLocalStoragePointer: this thread's TLS blocks, indexed by the image's TLS index.
    char** blocos = nullptr;
    __asm__("movq %%gs:0x58, %0" : "=r"(blocos));
    return *reinterpret_cast<int*>(blocos[_tls_index] +
                                   (reinterpret_cast<char*>(&_Init_thread_epoch) - &_tls_start));
}

// A cookie of this process, set before main (no loader code has run yet, so no frame holds the old one).
__attribute__((constructor)) void iniciar_cookie() {
    LARGE_INTEGER contador{};
    QueryPerformanceCounter(&contador);
    FILETIME agora{};
    GetSystemTimeAsFileTime(&agora);
    std::uintptr_t cookie = static_cast<std::uintptr_t>(contador.QuadPart);
    cookie ^= (static_cast<std::uintptr_t>(agora.dwHighDateTime) << 32) | agora.dwLowDateTime;
    cookie ^= static_cast<std::uintptr_t>(GetCurrentProcessId()) << 17;
    cookie ^= static_cast<std::uintptr_t>(GetCurrentThreadId()) << 7;
    cookie ^= reinterpret_cast<std::uintptr_t>(&cookie);
    cookie &= 0x0000FFFFFFFFFFFFull; // as the original: the top 16 bits stay clear
    if (cookie == 0 || cookie == 0x00002B992DDFA232ull)
        cookie = 0x00002B992DDFA233ull;
    __security_cookie = cookie;
}

} // namespace

extern "C" void _Init_thread_header(int* guarda) {
    std::unique_lock bloqueio(trava);
    for (;;) {
        if (*guarda == nao_iniciada) {
            *guarda = iniciando; // this thread initialises it
            return;
        }
        if (*guarda != iniciando) {
            epoca_do_fio() = epoca_global; // already done: the caller skips the initialisation
            return;
        }
        mudou.wait(bloqueio);
    }
}

extern "C" void _Init_thread_footer(int* guarda) {
    {
        std::lock_guard bloqueio(trava);
        *guarda = ++epoca_global;
        epoca_do_fio() = epoca_global;
    }
    mudou.notify_all();
}

extern "C" void _Init_thread_abort(int* guarda) {
    {
        std::lock_guard bloqueio(trava);
        *guarda = nao_iniciada;
    }
    mudou.notify_all();
}

// operator new(std::size_t, const std::nothrow_t&) and std::nothrow under their Visual C++ names.
extern "C" void* orvel_new_nothrow(std::size_t tamanho, const void*) {
    return ::operator new(tamanho, std::nothrow);
}
extern "C" const char orvel_nothrow = 0;
__asm__(".globl \"??2@YAPEAX_KAEBUnothrow_t@std@@@Z\"\n"
        ".set \"??2@YAPEAX_KAEBUnothrow_t@std@@@Z\", orvel_new_nothrow\n"
        ".globl \"?nothrow@std@@3Unothrow_t@1@B\"\n"
        ".set \"?nothrow@std@@3Unothrow_t@1@B\", orvel_nothrow\n");

namespace casca::win32 {

bool tls_do_carregador_coerente() {
    extern const std::uint32_t orvel_epoca_secrel __asm__("orvel_epoca_secrel");
    return orvel_epoca_secrel ==
           static_cast<std::uint32_t>(reinterpret_cast<char*>(&_Init_thread_epoch) - &_tls_start);
}

} // namespace casca::win32
