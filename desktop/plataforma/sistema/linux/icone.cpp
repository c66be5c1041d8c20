#include "sistema/icone.hpp"

#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>

// The program's icon, icon.png, when the program was linked with it (the launcher and the setup program
// are; a program without it sees both symbols as null).
extern "C" {
extern const unsigned char orvel_icone_png_inicio[] __attribute__((weak));
extern const unsigned char orvel_icone_png_fim[] __attribute__((weak));
}

namespace sistema {

namespace {

struct LiberaObjeto {
    void operator()(void* objeto) const { g_object_unref(objeto); }
};
using Carregador = std::unique_ptr<GdkPixbufLoader, LiberaObjeto>;
using Imagem = std::unique_ptr<GdkPixbuf, LiberaObjeto>;

} // namespace

std::optional<IconeRgba> carregar_icone_padrao() {
    const unsigned char* inicio = orvel_icone_png_inicio;
    const unsigned char* fim = orvel_icone_png_fim;
    if (!inicio || !fim || fim <= inicio)
        return std::nullopt;

    Carregador carregador(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!carregador)
        return std::nullopt;
    const auto tamanho = static_cast<gsize>(fim - inicio);
    const bool lido = gdk_pixbuf_loader_write(carregador.get(), inicio, tamanho, nullptr);
    // The loader must be closed in every case; only a closed, successful load has its image.
    if (!gdk_pixbuf_loader_close(carregador.get(), nullptr) || !lido)
        return std::nullopt;
    GdkPixbuf* lida = gdk_pixbuf_loader_get_pixbuf(carregador.get());
    if (!lida || gdk_pixbuf_get_colorspace(lida) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(lida) != 8)
        return std::nullopt;
    Imagem rgba(gdk_pixbuf_add_alpha(lida, FALSE, 0, 0, 0)); // a copy with alpha, whatever the file held

    IconeRgba icone{.largura = gdk_pixbuf_get_width(rgba.get()), .altura = gdk_pixbuf_get_height(rgba.get())};
    if (icone.largura < 1 || icone.altura < 1)
        return std::nullopt;
    const auto linha = static_cast<std::size_t>(icone.largura) * 4;
    const auto passo = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    icone.rgba.resize(linha * static_cast<std::size_t>(icone.altura));
    for (int y = 0; y < icone.altura; ++y)
        std::memcpy(icone.rgba.data() + linha * y, pixels + passo * y, linha);
    return icone;
}

} // namespace sistema
