// SPDX-License-Identifier: MIT
#include "png.h"

#include "fd_sink.h"
#include "picture/nearest.h"

#include <png.h>
#include <string>

namespace host {

namespace {

struct Failure {
    std::string message = "out of memory";
};

void on_error(png_structp png, png_const_charp message)
{
    static_cast<Failure*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// A write the system refused ends the encoding with the system's reason.
void write_out(png_structp png, png_bytep data, size_t size)
{
    auto* sink = static_cast<FdSink*>(png_get_io_ptr(png));
    if (!sink->write(data, size))
        png_error(png, sink->reason().c_str());
}

void flush_out(png_structp png)
{
    auto* sink = static_cast<FdSink*>(png_get_io_ptr(png));
    if (!sink->flush())
        png_error(png, sink->reason().c_str());
}

// libpng reports errors by longjmp: nothing here has a destructor to skip.
bool encode(FdSink& sink, const png_color* map, NearestRows& rows, const Vga& vga, PictureSize size, Failure* failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, on_error, on_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, write_out, flush_out);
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
    flush_out(png);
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

    FdSink sink(out.fd());
    Failure failure;
    if (!encode(sink, map, rows, vga, size, &failure))
        out.fail(failure.message);
    out.commit();
}

}
