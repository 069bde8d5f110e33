// SPDX-License-Identifier: MIT
// Makes the desktop icons from the still picture: a square crop, as a 4:3 screen shows it
// (240 columns by all 200 rows), averaged down or spread up to each size asked for.
//
//   quoren_icon STILL.png OUTDIR SIZE...   writes OUTDIR/SIZExSIZE/quoren.png for each SIZE
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int width = 320, height = 200;
// A mode 13h pixel is 1.2 times as tall as wide, so 240 columns by 200 rows look square.
constexpr int crop_width = 240, crop_left = (width - crop_width) / 2;

using Rgb = std::array<double, 3>;

// The picture as 8-bit RGB, whatever its PNG colour type.
std::vector<png_byte> read_rgb(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error(path + ": " + image.message);
    if (image.width != width || image.height != height) {
        png_image_free(&image);
        throw std::runtime_error(path + " is not a 320 x 200 picture");
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        throw std::runtime_error(path + ": " + image.message);
    return rgb;
}

void write_rgb(const std::filesystem::path& path, const std::vector<png_byte>& rgb, int size)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
        throw std::runtime_error(path.string() + ": " + image.message);
}

// The share of source cell [i, i + 1) that output cell `o` covers, in source units, along an
// axis where each output cell spans `step` source cells.
double overlap(int i, int o, double step)
{
    double from = o * step, to = from + step;
    return std::max(0.0, std::min(to, i + 1.0) - std::max(from, double(i)));
}

// Each output pixel is the area-weighted mean of the crop's pixels under it, so shrinking
// averages and enlarging spreads each pixel evenly.
std::vector<png_byte> crop_and_scale(const std::vector<png_byte>& rgb, int size)
{
    double step_x = double(crop_width) / size, step_y = double(height) / size;
    std::vector<png_byte> out(size_t(size) * size_t(size) * 3);
    for (int oy = 0; oy < size; oy++)
        for (int ox = 0; ox < size; ox++) {
            Rgb sum{};
            double weight = 0;
            for (int y = int(oy * step_y); y < height && y < (oy + 1) * step_y; y++)
                for (int x = int(ox * step_x); x < crop_width && x < (ox + 1) * step_x; x++) {
                    double w = overlap(x, ox, step_x) * overlap(y, oy, step_y);
                    const png_byte* p = &rgb[(size_t(y) * width + size_t(crop_left + x)) * 3];
                    for (size_t c = 0; c < 3; c++)
                        sum[c] += w * p[c];
                    weight += w;
                }
            for (size_t c = 0; c < 3; c++)
                out[(size_t(oy) * size_t(size) + size_t(ox)) * 3 + c] = png_byte(sum[c] / weight + 0.5);
        }
    return out;
}

}

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: quoren_icon STILL.png OUTDIR SIZE...\n", stderr);
        return 2;
    }
    try {
        std::vector<png_byte> still = read_rgb(argv[1]);
        for (int i = 3; i < argc; i++) {
            int size = std::stoi(argv[i]);
            if (size < 1 || size > 1024)
                throw std::runtime_error(std::string("icon size ") + argv[i] + " is not from 1 to 1024");
            std::filesystem::path dir =
                std::filesystem::path(argv[2]) / (std::to_string(size) + "x" + std::to_string(size));
            std::filesystem::create_directories(dir);
            write_rgb(dir / "quoren.png", crop_and_scale(still, size), size);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quoren_icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
