// SPDX-License-Identifier: MIT
#include "png.h"

#include "picture/nearest.h"

#include <cstdio>
#include <png.h>
#include <string>
#include <unistd.h>

namespace host {

namespace {

struct Failure {
    std::string message = "the disk refused the data";
};

void on_error(png_structp png, png_const_charp message)
{
    static_cast<Failure*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: nothing here has a destructor to skip.
bool encode(FILE* f, const png_color* map, NearestRows& rows, const Vga& vga, PictureSize size, Failure* failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, on_error, on_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(size.width), png_uint_32(size.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, map, dac_entries);
    // At 320 x 200 a pixel is 1.2 times as tall as wide: 6 pixels a unit across, 5 down.
    if (size == PictureSize{width, height})
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    // The bands change slowly along a row, so the difference from the left neighbour
    // compresses best.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < size.height; y++)
        png_write_row(png, rows.row(vga.vram.data(), y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}

void write_png(OutputFile& out, const Vga& vga, PictureSize size)
{
    png_color map[dac_entries];
    Colours8 c = colours8(vga.dac);
    for (int i = 0; i < dac_entries; i++)
        map[i] = {c[size_t(i)].r, c[size_t(i)].g, c[size_t(i)].b};
    NearestRows rows(size.width, size.height);

    int fd = out.duplicate();
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        out.fail("cannot open the temporary file");
    }
    Failure failure;
    bool ok = encode(f, map, rows, vga, size, &failure);
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        out.fail(failure.message);
    out.commit();
}

}
