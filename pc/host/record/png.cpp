#include "png.h"

#include <cstdio>
#include <png.h>

namespace host {

void write_png(OutputFile& out, const Vga& vga)
{
    png_color map[256];
    for (int i = 0; i < 256; i++)
        map[i] = {to8(vga.dac[3 * i]), to8(vga.dac[3 * i + 1]), to8(vga.dac[3 * i + 2])};

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;

    FILE* f = fdopen(out.release_fd(), "wb");
    if (!f)
        out.fail("cannot open the temporary file");
    bool ok = png_image_write_to_stdio(&image, f, 0, vga.vram.data(), width, map);
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        out.fail(image.message[0] ? image.message : "the disk refused the data");
    out.commit();
}

}
