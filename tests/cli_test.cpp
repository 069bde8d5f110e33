// The quoren executable: its recordings, read back, and its command line.
#include "fixture.h"
#include "images.h"
#include "run.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using test::TempDir;

test::Palette colours(const host::Dac& dac)
{
    test::Palette p;
    for (host::Colour8 c : host::colours8(dac))
        p.push_back({c.r, c.g, c.b});
    return p;
}

TEST(Record, StillPictureAsIndexedPng)
{
    TempDir dir;
    test::Ran r = test::run({"--record", dir / "still.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    test::Png png = test::read_png(dir / "still.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.palette, colours(test::dac_after(0)));
    EXPECT_EQ(png.pixels, test::picture());
    EXPECT_EQ(dir.files(), 1u);
}

TEST(Record, PngAfterPasses)
{
    TempDir dir;
    for (long k : {1L, 200L, 511L}) {
        std::string file = dir / "step.png";
        test::Ran r = test::run({"--record", file, "--passes", std::to_string(k)});
        ASSERT_EQ(r.status, 0) << r.err;
        test::Png png = test::read_png(file);
        EXPECT_EQ(png.palette, colours(test::dac_after(k))) << k << " steps";
        EXPECT_EQ(png.pixels, test::picture());
    }
}

TEST(Record, GifIsOneSeamlessLoop)
{
    TempDir dir;
    test::Ran r = test::run({"--record", dir / "loop.gif"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    test::Gif gif = test::read_gif(dir / "loop.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 200);
    EXPECT_TRUE(gif.loops_forever);
    ASSERT_EQ(gif.frames.size(), 511u);
    const double step_cs = 100.0 * 2 * host::frame_dots / host::dot_rate;
    long total = 0;
    std::vector<uint8_t> still = test::picture();
    for (size_t k = 0; k < gif.frames.size(); k++) {
        const test::GifFrame& f = gif.frames[k];
        ASSERT_EQ(f.palette, colours(test::dac_after(long(k)))) << "frame " << k;
        ASSERT_EQ(f.pixels, still) << "frame " << k;
        total += f.delay;
        ASSERT_LE(std::abs(total - (k + 1) * step_cs), 0.5) << "frame " << k;
    }
    EXPECT_EQ(total, 1458);
    EXPECT_EQ(dir.files(), 1u);
}

TEST(Record, GifFrames)
{
    TempDir dir;
    test::Ran r = test::run({"--record", dir / "short.gif", "--frames=3"});
    ASSERT_EQ(r.status, 0) << r.err;
    test::Gif gif = test::read_gif(dir / "short.gif");
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.frames[2].palette, colours(test::dac_after(2)));
    EXPECT_EQ(gif.frames[0].delay + gif.frames[1].delay + gif.frames[2].delay, 9);
}

TEST(CommandLine, BadUseIsNamed)
{
    struct { std::vector<std::string> args; int status; const char* named; } cases[] = {
        {{"--record", "x.bmp"}, 2, "x.bmp"},
        {{"--record", "x.mkv"}, 2, "x.mkv"},
        {{"--record", "x.png.tmp"}, 2, "x.png.tmp"},
        {{"--record", "a.mp4", "--scale", "0"}, 2, "--scale"},
        {{"--record", "a.mp4", "--scale", "9"}, 2, "--scale"},
        {{"--record", "a.gif", "--scale", "x"}, 2, "'x'"},
        {{"--record", "a.gif", "--scale="}, 2, "--scale"},
        {{"--scale", "2"}, 2, "--scale"},
        {{"--record", "a.webm", "--passes", "2"}, 2, "--passes"},
        {{"--record", "noext"}, 2, "noext"},
        {{"--bogus"}, 2, "--bogus"},
        {{"stray"}, 2, "stray"},
        {{"--record"}, 2, "--record"},
        {{"--record", "a.gif", "--frames", "0"}, 2, "--frames"},
        {{"--record", "a.png", "--passes", "-1"}, 2, "--passes"},
        {{"--record", "a.png", "--passes", "3x"}, 2, "3x"},
        {{"--record", "a.png", "--frames", "3"}, 2, "--frames"},
        {{"--passes", "3"}, 2, "--passes"},
        {{"--help=yes"}, 2, "--help"},
        {{"--screen", "tv"}, 2, "tv"},
        {{"--colors=16"}, 2, "16"},
        {{"--record", "/nonexistent/dir/a.png"}, 1, "/nonexistent/dir/a.png"},
        {{"--record", "/nonexistent/dir/a.gif"}, 1, "/nonexistent/dir/a.gif"},
        {{"--record", "/nonexistent/dir/a.mp4"}, 1, "/nonexistent/dir/a.mp4"},
        {{"--record", "/nonexistent/dir/a.webm"}, 1, "/nonexistent/dir/a.webm"},
    };
    TempDir dir;
    for (auto& c : cases) {
        test::Ran r = test::run(c.args, dir.path.c_str());
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(dir.files(), 0u);
}

TEST(CommandLine, NoTerminalNoScreen)
{
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"--screen", "terminal"}}) {
        test::Ran r = test::run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("not a terminal"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, NoDisplayNoWindow)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    test::Ran r = test::run({"--screen", "window"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("window"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(CommandLine, HelpAndVersion)
{
    test::Ran help = test::run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--record", "--scale", "--passes", "--frames", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    test::Ran version = test::run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("quoren ")) << version.out;
}

}
