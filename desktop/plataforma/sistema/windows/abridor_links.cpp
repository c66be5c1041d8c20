#include "sistema/abridor_links.hpp"

#include "sistema/windows/texto_windows.hpp"

#include <windows.h>
// after windows.h, which they need
#include <objbase.h>
#include <shellapi.h>

namespace sistema {

namespace {

// Shell handlers may be COM objects: the calling thread joins a single-threaded apartment for the call
// unless it already belongs to one.
class ApartamentoCom {
public:
    ApartamentoCom() {
        const HRESULT r = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        iniciado_ = SUCCEEDED(r);
    }
    ~ApartamentoCom() {
        if (iniciado_)
            CoUninitialize();
    }
    ApartamentoCom(const ApartamentoCom&) = delete;
    ApartamentoCom& operator=(const ApartamentoCom&) = delete;

private:
    bool iniciado_ = false;
};

// The scheme's default handler through the shell's default verb, window shown normally; not waited for.
class AbridorWindows final : public AbridorLinks {
public:
    bool abrir(std::string_view url) const override {
        const auto largo = windows::nome_largo(url);
        if (!largo || largo->empty())
            return false;
        ApartamentoCom com;
        const HINSTANCE r = ShellExecuteW(nullptr, nullptr, largo->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR>(r) > 32;
    }
};

} // namespace

const AbridorLinks& abridor_do_sistema() {
    static const AbridorWindows abridor;
    return abridor;
}

} // namespace sistema
