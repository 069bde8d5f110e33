// SPDX-License-Identifier: MIT
#include "image_painter.h"

#include "picture/box.h"

#include <algorithm>

namespace host::term {

namespace {
// Fits the picture to whole terminal cells and writes the escapes that show it as a sixel or kitty
// image. A layout from lay_out_image() goes to reset(), which clears the screen and drops the
// encoded pixels, and frame() then draws by it. The encoded flag is what ties the two together:
// while it holds and video memory is unchanged, frame() sends the stored pixels with new colours.
constexpr int image_id = 31;  // kitty's number for the picture
}

ImageLayout lay_out_image(Protocol p, int cols, int rows, int cell_width, int cell_height)
{
    ImageLayout l{cols, rows};
    l.cell_width = cell_width;
    l.cell_height = cell_height;
    int usable = p == Protocol::sixel ? rows - 1 : rows;
    // Leaving here keeps the image size at zero, so fits() is false and frame() sends nothing.
    if (cols <= 0 || usable <= 0 || cell_width <= 0 || cell_height <= 0)
        return l;
    int width = cols * cell_width, height = usable * cell_height;
    picture::Rect box = picture::fit(width, height, false).rect;
    l.width = box.w;
    l.height = box.h;
    // The margins split as evenly as whole cells allow.
    l.left = ((width - box.w) / cell_width + 1) / 2;
    // An odd number of spare cells puts the extra one before the image: three spare rows give a
    // top of 2.
    l.top = ((height - box.h) / cell_height + 1) / 2;
    if (l.left * cell_width + box.w > width)
        l.left--;
    if (l.top * cell_height + box.h > height)
        l.top--;
    return l;
}

Cells smallest_image_terminal(Protocol p, int cell_width, int cell_height)
{
    if (cell_width <= 0 || cell_height <= 0)
        return {};
    // Both divisions round up: 160 pixels in cells 9 wide need 18 columns. Sixel adds the row that
    // lay_out_image() keeps free.
    return {(min_image_width + cell_width - 1) / cell_width,
            (min_image_height + cell_height - 1) / cell_height + (p == Protocol::sixel)};
}

void ImagePainter::reset(const ImageLayout& l, std::string& out)
{
    layout_ = l;
    encoded_ = false;
    out += remove() + "\x1b[2J";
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
        Margin m;
        if (margins_) {
            // The pixels missing to the next whole cell: 325 in cells of 10 lack 5. The outer
            // remainder turns a full cell into 0 when the size already divides evenly.
            auto rest = [](int n, int cell) { return (cell - n % cell) % cell; };
            m = {rest(layout_.width, layout_.cell_width), rest(layout_.height, layout_.cell_height)};
        }
        if (protocol_ == Protocol::sixel)
            sixel_.pixels(vga.vram.data(), layout_.width, layout_.height, m);
        else
            kitty_.pixels(vga.vram.data(), layout_.width, layout_.height);
        encoded_ = true;
    }
    // Layout cells count from 0, the terminal's from 1.
    out += "\x1b[" + std::to_string(layout_.top + 1) + ";" + std::to_string(layout_.left + 1) + "H";
    if (protocol_ == Protocol::sixel)
        sixel_.write(vga.dac, out);
    else
        kitty_.write(vga.dac, image_id, out);
}

std::string ImagePainter::remove() const { return protocol_ == Protocol::kitty ? kitty_delete(image_id) : ""; }

}
