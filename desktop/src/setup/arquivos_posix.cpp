#ifndef _WIN32

#include "alca.hpp"
#include "setup/arquivos.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {} // namespace

std::filesystem::path pasta_temporaria() {
    std::error_code erro;
    auto pasta = std::filesystem::temp_directory_path(erro);
    return erro ? std::filesystem::path("/tmp") : pasta;
}

std::uint32_t id_do_processo() {
    return static_cast<std::uint32_t>(::getpid());
}

void anexar_ao_arquivo(const std::filesystem::path& arquivo, std::string_view bytes) {
    orvel::Descritor fd(
        ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valido())
        return;
    // One write keeps the line in one piece at the end of the file; a short write is not retried.
    [[maybe_unused]] auto escrito = ::write(fd.get(), bytes.data(), bytes.size());
}

orvel::Resultado<std::filesystem::path> criar_pasta_privada(const std::filesystem::path& base,
                                                            std::string_view prefixo) {
    for (int tentativa = 0; tentativa < 16; ++tentativa) {
        auto pasta = base / (std::string(prefixo) + sufixo_aleatorio());
        if (::mkdir(pasta.c_str(), 0700) == 0)
            return pasta;
        if (errno != EEXIST)
            return orvel::erro(std::string("mkdir: ") + std::strerror(errno));
    }
    return orvel::erro(std::string("no free folder name"));
}

orvel::Vazio gravar_arquivo_novo(const std::filesystem::path& arquivo, std::span<const unsigned char> bytes) {
    orvel::Descritor fd(::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700));
    if (!fd.valido())
        return orvel::erro(std::string("open: ") + std::strerror(errno));
    std::size_t feito = 0;
    while (feito < bytes.size()) {
        const auto escrito = ::write(fd.get(), bytes.data() + feito, bytes.size() - feito);
        if (escrito < 0 && errno == EINTR)
            continue;
        if (escrito < 0)
            return orvel::erro(std::string("write: ") + std::strerror(errno));
        if (escrito == 0)
            return orvel::erro(std::string("write: nothing written"));
        feito += static_cast<std::size_t>(escrito);
    }
    if (!fd.fechar())
        return orvel::erro(std::string("close: ") + std::strerror(errno));
    return {};
}

} // namespace setup

#endif
