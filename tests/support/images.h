// SPDX-License-Identifier: MIT
// Reads PNG and GIF files back with the same libraries the recorder writes them with.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <gif_lib.h>
#include <png.h>
#include <string>
#include <vector>

namespace test {

using Palette = std::vector<std::array<uint8_t, 3>>;

struct Png {
    // Set last, once the rows are read, so a file that is missing or fails part-way leaves it
    // false.
    bool ok = false;
    uint32_t width = 0, height = 0;
    int depth = 0, type = 0;
    std::vector<uint8_t> pixels;
    Palette palette;
    std::array<uint32_t, 3> phys{};  // pixels a unit across, down, and the unit, if given
};

inline Png read_png(const std::string& file)
{
    Png p;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports an error by jumping back here with a nonzero
    // value; the block is then skipped and the clean-up below still runs.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        p.width = png_get_image_width(png, info);
        p.height = png_get_image_height(png, info);
        p.depth = png_get_bit_depth(png, info);
        p.type = png_get_color_type(png, info);
        png_colorp map = nullptr;
        // Stays 0 when the image has no palette, which leaves `palette` empty.
        int n = 0;
        png_get_PLTE(png, info, &map, &n);
        for (int i = 0; i < n; i++)
            p.palette.push_back({map[i].red, map[i].green, map[i].blue});
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &x, &y, &unit))
            p.phys = {x, y, uint32_t(unit)};
        // A byte a pixel, as an 8-bit palette or grey image needs; the cast makes the product a
        // size_t rather than 32 bits.
        p.pixels.resize(size_t(p.width) * p.height);
        // Rows are read at a depth of 8 only. At another depth the pixels stay zero though `ok`
        // becomes true, so `depth` has to be looked at too.
        for (uint32_t y = 0; y < p.height && p.depth == 8; y++)
            png_read_row(png, p.pixels.data() + size_t(y) * p.width, nullptr);
        p.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return p;
}

struct GifFrame {
    std::vector<uint8_t> pixels;
    Palette palette;
    // In hundredths of a second; -1 when the frame has no graphics control block.
    int delay = -1;
};

struct Gif {
    bool ok = false;
    int width = 0, height = 0;
    int aspect = -1;  // the pixel aspect byte
    bool loops_forever = false;
    std::vector<GifFrame> frames;
};

inline Gif read_gif(const std::string& file)
{
    Gif g;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (!gif)
        return g;
    // Reads the whole file into memory, so the frames and extensions below are complete. On
    // failure `ok` stays false, and the file is still closed.
    if (DGifSlurp(gif) == GIF_OK) {
        g.ok = true;
        g.width = gif->SWidth;
        g.height = gif->SHeight;
        g.aspect = gif->AspectByte;
        for (int i = 0; i < gif->ImageCount; i++) {
            const SavedImage& s = gif->SavedImages[i];
            GifFrame f;
            // The size is that of the frame's own rectangle, which may be smaller than the GIF's
            // screen.
            f.pixels.assign(s.RasterBits, s.RasterBits + s.ImageDesc.Width * s.ImageDesc.Height);
            // Only a colour map of the frame's own is taken; a frame that relies on the global one
            // gets an empty palette.
            if (s.ImageDesc.ColorMap)
                for (int c = 0; c < s.ImageDesc.ColorMap->ColorCount; c++) {
                    GifColorType col = s.ImageDesc.ColorMap->Colors[c];
                    f.palette.push_back({col.Red, col.Green, col.Blue});
                }
            GraphicsControlBlock gcb;
            if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK)
                f.delay = gcb.DelayTime;
            g.frames.push_back(std::move(f));
        }
        // The loop extension comes before the first frame, so the reader files it with that frame.
        auto loops = [](const ExtensionBlock* e, int count) {
            // The name and its data are two blocks in a row, hence i + 1. The data is a 1 and then
            // the repeat count, low byte first, where 0 means for ever: 1, 0, 0 loops endlessly,
            // 1, 3, 0 does not.
            for (int i = 0; i + 1 < count; i++)
                if (e[i].Function == APPLICATION_EXT_FUNC_CODE && e[i].ByteCount == 11 &&
                    std::string(reinterpret_cast<char*>(e[i].Bytes), 11) == "NETSCAPE2.0" && e[i + 1].ByteCount == 3)
                    return e[i + 1].Bytes[0] == 1 && e[i + 1].Bytes[1] == 0 && e[i + 1].Bytes[2] == 0;
            return false;
        };
        g.loops_forever = loops(gif->ExtensionBlocks, gif->ExtensionBlockCount) ||
                          (gif->ImageCount > 0 &&
                           loops(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount));
    }
    // Frees the frames the library read, so everything wanted has to be copied into `g` before
    // this.
    DGifCloseFile(gif, &error);
    return g;
}

}
