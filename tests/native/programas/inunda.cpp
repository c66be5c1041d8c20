// Writes to standard output without pause, faster than any reader takes it: a pipe is first made as large
// as the system allows and then filled by handing it the pages of one block (vmsplice, no copy), so it
// always holds data. Ends when the pipe breaks, or after two minutes so that a test that failed leaves
// nothing running for long.
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

int main() {
    int tamanho = ::fcntl(1, F_SETPIPE_SZ, 1 << 20);
    if (tamanho <= 0)
        tamanho = 1 << 16;
    const std::string bloco(static_cast<std::size_t>(tamanho), 'x');
    const auto fim = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < fim) {
        iovec pedaco{const_cast<char*>(bloco.data()), bloco.size()};
        if (::vmsplice(1, &pedaco, 1, 0) < 0 && ::write(1, bloco.data(), bloco.size()) < 0)
            return 0;
    }
    return 0;
}
