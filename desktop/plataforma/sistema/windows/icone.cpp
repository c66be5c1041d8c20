/*
 * Loads an icon resource from the running executable at the system's standard icon size, then
 * reads its color bitmap, and its mask when there is one, back as 32-bit pixel rows through a
 * screen device context. Owning wrappers release the icon, both bitmaps and the context on every
 * return path. The pixels and mask go to converter_icone, which builds the IconeRgba together with
 * the chosen width and height.
 */
#include "sistema/icone.hpp"

#include <memory>
#include <type_traits>
#include <windows.h>

namespace sistema {

namespace {

struct LiberaIcone {
    void operator()(HICON icone) const { DestroyIcon(icone); }
};
struct LiberaBitmap {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using Icone = std::unique_ptr<std::remove_pointer_t<HICON>, LiberaIcone>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, LiberaBitmap>;

// Holds the screen device context and releases it once, only if it was obtained; copying is
// deleted so two owners never release it.
class ContextoTela {
public:
    ContextoTela() : dc_(GetDC(nullptr)) {}
    ~ContextoTela() {
        if (dc_)
            ReleaseDC(nullptr, dc_);
    }
    ContextoTela(const ContextoTela&) = delete;
    ContextoTela& operator=(const ContextoTela&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// The bitmap as top-down rows of 32-bit pixels (blue, green, red, alpha) at the given size.
std::optional<std::vector<std::uint8_t>> ler_pixels(HDC dc, HBITMAP bitmap, int largura, int altura) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = largura;
    // A negative height asks for top-down rows; a 32 by 32 icon gives 32 * 32 * 4 = 4096 bytes.
    info.bmiHeader.biHeight = -altura;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(largura) * altura * 4);
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(altura), pixels.data(), &info, DIB_RGB_COLORS) == 0)
        return std::nullopt;
    return pixels;
}

} // namespace

std::optional<IconeRgba> carregar_icone_padrao() {
    int largura = GetSystemMetrics(SM_CXICON);
    int altura = GetSystemMetrics(SM_CYICON);
    // A metric under 1 falls back to 32 pixels.
    if (largura < 1)
        largura = 32;
    if (altura < 1)
        altura = 32;

    HMODULE modulo = GetModuleHandleW(nullptr);
    if (!modulo)
        return std::nullopt;
    Icone icone(
        static_cast<HICON>(LoadImageW(modulo, MAKEINTRESOURCEW(32512), IMAGE_ICON, largura, altura, 0)));
    if (!icone)
        return std::nullopt;

    ICONINFO info{};
    if (!GetIconInfo(icone.get(), &info))
        return std::nullopt;
    // GetIconInfo hands over both bitmaps, so wrapping them here frees them on the early returns
    // below too.
    Bitmap cor(info.hbmColor);
    Bitmap mascara(info.hbmMask);
    if (!cor)
        return std::nullopt; // monochrome icons are not supported

    ContextoTela dc;
    if (!dc.get())
        return std::nullopt;
    auto pixels = ler_pixels(dc.get(), cor.get(), largura, altura);
    if (!pixels)
        return std::nullopt;
    std::vector<std::uint8_t> bits_mascara;
    // A mask that cannot be read leaves bits_mascara empty instead of failing the load.
    if (mascara) {
        if (auto m = ler_pixels(dc.get(), mascara.get(), largura, altura))
            bits_mascara = std::move(*m);
    }
    return IconeRgba{converter_icone(std::move(*pixels), bits_mascara), largura, altura};
}

} // namespace sistema
