#include "sistema/abridor_links.hpp"

#include "sistema/windows/shell_windows.hpp"
#include "sistema/windows/texto_windows.hpp"

#include <windows.h>

namespace sistema {

namespace {

// The scheme's default handler through the shell's default verb, window shown normally; not waited for.
class AbridorWindows final : public AbridorLinks {
public:
    bool abrir(std::string_view url) const override {
        const auto largo = windows::nome_largo(url);
        if (!largo || largo->empty())
            return false;
        return windows::executar_pelo_shell(nullptr, largo->c_str(), nullptr, SW_SHOWNORMAL) > 32;
    }
};

} // namespace

const AbridorLinks& abridor_do_sistema() {
    static const AbridorWindows abridor;
    return abridor;
}

} // namespace sistema
