#include "png.h"

#include <cstdio>
#include <png.h>

namespace host {

void write_png(OutputFile& out, const Vga& vga)
{
    png_color map[dac_entries];
    Colours8 c = colours8(vga.dac);
    for (int i = 0; i < dac_entries; i++)
        map[i] = {c[size_t(i)].r, c[size_t(i)].g, c[size_t(i)].b};

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = dac_entries;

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
