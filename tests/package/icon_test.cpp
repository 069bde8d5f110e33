// SPDX-License-Identifier: MIT
// The icon maker: which part of the still picture an icon shows, and how it is scaled.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
    png_byte r, g, b;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

void write(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& colour)
{
    std::vector<Rgb> pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels.push_back(colour(x, y));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
}

Picture read(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return p;
    image.format = PNG_FORMAT_RGB;
    p.width = int(image.width);
    p.height = int(image.height);
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    if (!png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr))
        p = {};
    return p;
}

class IconTest : public ::testing::Test {
protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("quoren-icon-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    int make(const std::string& sizes)
    {
        std::string command = std::string(QUOREN_ICON) + " " + (dir / "still.png").string() + " " + dir.string() + " " +
                              sizes + " 2>" + (dir / "err").string();
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Picture icon(int size) { return read(dir / (std::to_string(size) + "x" + std::to_string(size)) / "quoren.png"); }
};

Rgb black{0, 0, 0}, white{255, 255, 255};

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The icon shows the middle 240 columns, which a 4:3 screen shows as wide as the 200 rows
// are tall; the 40 columns at each side, here red and blue, are left out, and the rows
// keep their place: the top half black, the bottom white, at every size.
TEST_F(IconTest, ShowsTheMiddleSquareOfTheScreenWithEveryRow)
{
    write(dir / "still.png", 320, 200, [](int x, int y) {
        if (x < 40)
            return Rgb{255, 0, 0};
        if (x >= 280)
            return Rgb{0, 0, 255};
        return y < 100 ? black : white;
    });
    ASSERT_EQ(make("16 22 256"), 0);
    for (int size : {16, 22, 256}) {
        Picture p = icon(size);
        ASSERT_EQ(p.width, size);
        ASSERT_EQ(p.height, size);
        int bad = 0;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                Rgb c = p.at(x, y);
                if (!same(c, y < size / 2 ? black : white))
                    bad++;
                if (c.r != c.g || c.g != c.b)
                    bad++;
            }
        EXPECT_EQ(bad, 0) << "at " << size << " x " << size;
    }
}

// Shrinking averages what each icon pixel covers: a checkerboard turns grey, where sampling
// one pixel would keep black and white.
TEST_F(IconTest, ShrinkingAveragesThePixelsCovered)
{
    write(dir / "still.png", 320, 200, [](int x, int y) { return (x + y) % 2 ? white : black; });
    ASSERT_EQ(make("16 48"), 0);
    for (int size : {16, 48}) {
        Picture p = icon(size);
        ASSERT_EQ(p.width, size);
        for (Rgb c : p.pixels) {
            EXPECT_GE(c.r, 110) << "at " << size;
            EXPECT_LE(c.r, 145) << "at " << size;
        }
    }
}

TEST_F(IconTest, RefusesAPictureOfAnotherSize)
{
    write(dir / "still.png", 64, 64, [](int, int) { return black; });
    EXPECT_EQ(make("16"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "16x16"));
}

}
