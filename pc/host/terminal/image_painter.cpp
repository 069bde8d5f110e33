// SPDX-License-Identifier: MIT
#include "image_painter.h"

#include "picture/box.h"

#include <algorithm>

namespace host::term {

namespace {
// Places the picture on the terminal's cell grid and appends the escapes that draw it to the
// caller's string. lay_out_image() finds the box in pixels and its first cell. reset() stores that
// layout, blackens the cells and marks the encoded pixels stale; frame() then encodes if it must,
// moves the cursor and sends the pixels with the current colours. frame() draws by the stored
// layout, so reset() comes first.
constexpr int image_id = 31;  // kitty's number for the picture
}

ImageLayout lay_out_image(Protocol p, int cols, int rows, int pixel_width, int pixel_height)
{
    ImageLayout l{cols, rows};
    if (cols <= 0 || rows <= 0 || pixel_width <= 0 || pixel_height <= 0)
        return l;
    // Cell sizes are fractions here, as the pixel size need not divide evenly by the cells.
    double cw = double(pixel_width) / cols, ch = double(pixel_height) / rows;
    int usable_rows = p == Protocol::sixel ? rows - 1 : rows;
    int height = int(usable_rows * ch);
    if (height <= 0)
        return l;
    picture::Rect box = picture::fit(pixel_width, height, false).rect;
    l.width = box.w;
    l.height = box.h;
    // Half the spare width, rounded to the nearest cell: 70 spare pixels in cells of 10 give 4,
    // and the upper limit of 7 keeps the box inside.
    l.left = std::clamp(int((pixel_width - box.w) / 2.0 / cw + 0.5), 0, std::max(0, int((pixel_width - box.w) / cw)));
    l.top = std::clamp(int((height - box.h) / 2.0 / ch + 0.5), 0, std::max(0, int((height - box.h) / ch)));
    return l;
}

void ImagePainter::reset(const ImageLayout& l, std::string& out)
{
    layout_ = l;
    encoded_ = false;
    out += remove();
    // Black cells written, not erased: a terminal need not erase in the current background.
    out += "\x1b[0;48;5;16m";
    std::string line(size_t(l.cols), ' ');
    for (int r = 0; r < l.rows; r++)
        out += "\x1b[" + std::to_string(r + 1) + "H" + line;
    out += "\x1b[0m";
}

void ImagePainter::frame(const Vga& vga, bool vram_changed, std::string& out)
{
    if (!layout_.fits())
        return;
    if (vram_changed || !encoded_) {
        if (protocol_ == Protocol::sixel)
            sixel_.pixels(vga.vram.data(), layout_.width, layout_.height);
        else
            kitty_.pixels(vga.vram.data(), layout_.width, layout_.height);
        encoded_ = true;
    }
    out += "\x1b[" + std::to_string(layout_.top + 1) + ";" + std::to_string(layout_.left + 1) + "H";
    if (protocol_ == Protocol::sixel)
        sixel_.write(vga.dac, out);
    else
        kitty_.write(vga.dac, image_id, out);
}

std::string ImagePainter::remove() const { return protocol_ == Protocol::kitty ? kitty_delete(image_id) : ""; }

}
