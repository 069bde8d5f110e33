// SPDX-License-Identifier: MIT
// The terminal screen with a terminal that reads slowly: a pseudo-terminal drained at a set
// rate. A terminal that cannot keep up with the mode chosen gets the next cheaper mode it was
// proven to show, once; a forced mode stays, its frames dropped; keys are acted on at once
// however far behind the terminal is, and the terminal is given back.
#include "fixture.h"
#include "pty_session.h"

#include <gtest/gtest.h>

namespace {

const std::string exe = QUOREN_EXE;
const std::string leave = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";
const std::string kitty_image = "\x1b_Ga=T", kitty_delete = "\x1b_Ga=d", sixel_image = "\x1bP0;1;0q\"1;1;";

size_t count(const std::string& s, const std::string& what, size_t from = 0)
{
    size_t n = 0;
    for (size_t at = s.find(what, from); at != std::string::npos; at = s.find(what, at + 1))
        n++;
    return n;
}

bool own_palette_back(const test::Pty& t)
{
    for (int n = 0; n < 256; n++)
        if (t.palette()[size_t(n)] != test::own_colour(n))
            return false;
    return true;
}

// Up to the banner and the keys that begin the cycling.
void to_cycling(test::Pty& t)
{
    ASSERT_TRUE(t.read_for("continue...\r\n"));
    t.type("ab");
}

// A terminal that draws kitty images, 80 x 24 cells of 10 x 20 pixels, reading 200 KB a second:
// some ten images a second, where 35 are due.
TEST(KeepingUp, ATerminalThatFallsBehindGetsTheNextCheaperModeOnce)
{
    const struct {
        const char* what;
        bool palette;      // the terminal shows palette changes
        const char* then;  // what --stats says it fell back to
        const char* step;  // what a step then holds
    } cases[] = {
        {"to its palette", true, "the terminal fell behind, so palette, 256 a sequence", "\x1b]4;"},
        {"to 256 colours", false, "the terminal fell behind, so 256", "48;5;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Pty t({exe, "--screen", "terminal", "--stats"},
                    {.palette = c.palette, .cell_width = 10, .cell_height = 20, .rate = 200'000, .kitty = true}, 80,
                    24);
        to_cycling(t);
        ASSERT_TRUE(t.read_for(kitty_image));
        // The image taken away after the last one sent, and then cells, cycling.
        auto cells_after_images = [&](const std::string& s) {
            size_t gone = s.find(kitty_delete, s.rfind(kitty_image));
            return gone != std::string::npos && count(s, c.step, gone) > 20;
        };
        ASSERT_TRUE(t.read_until(cells_after_images, 15)) << "no cheaper mode";
        t.drain(1.0);
        EXPECT_TRUE(cells_after_images(t.out)) << "an image after the fall back";
        t.type("c");
        EXPECT_EQ(t.wait_exit(), 0);
        t.drain(1.0);
        EXPECT_EQ(count(t.out, "fell behind"), 1u);
        EXPECT_NE(t.out.find(c.then), std::string::npos) << t.out.substr(t.out.rfind("quoren:"));
        EXPECT_NE(t.out.find(leave), std::string::npos);
        EXPECT_TRUE(own_palette_back(t));
        EXPECT_TRUE(test::same_mode(t.before, t.now()));
    }
}

// The refreshes dropped, as --stats counts them.
long dropped(const std::string& out)
{
    size_t at = out.find(" refreshes dropped");
    if (at == std::string::npos)
        return -1;
    size_t from = out.rfind("; ", at);
    return std::atol(out.c_str() + from + 2);
}

TEST(KeepingUp, AForcedModeStaysWithFramesDropped)
{
    test::Pty t({exe, "--screen", "terminal", "--stats", "--colors", "kitty"},
                {.palette = true, .cell_width = 10, .cell_height = 20, .rate = 200'000, .kitty = true}, 80, 24);
    to_cycling(t);
    ASSERT_TRUE(t.read_for(kitty_image));
    t.drain(3.0);
    t.type("c");
    EXPECT_EQ(t.wait_exit(), 0);
    t.drain(1.0);
    EXPECT_EQ(t.out.find("fell behind"), std::string::npos);
    EXPECT_GT(t.out.find(kitty_delete, t.out.find(kitty_image)), t.out.rfind(kitty_image))
        << "the image taken away before the end";
    EXPECT_GT(dropped(t.out), 35) << t.out.substr(t.out.rfind("quoren:"));
    EXPECT_NE(t.out.find(leave), std::string::npos);
}

// A sixel image takes the terminal, at 20 KB a second, several seconds: the keys typed meanwhile
// begin the cycling and end the demo long before, and the image is ended where it was cut, so
// the reset that follows is read as such.
TEST(KeepingUp, KeysEndItHoweverSlowTheTerminal)
{
    test::Pty t({exe, "--screen", "terminal", "--colors", "sixel"},
                {.cell_width = 10, .cell_height = 20, .rate = 20'000}, 80, 24);
    ASSERT_TRUE(t.read_for("continue...\r\n"));
    t.type("a");
    ASSERT_TRUE(t.read_for(sixel_image));
    size_t image = t.out.rfind(sixel_image);
    t.type("b");
    t.drain(0.3);
    t.type("c");
    // Well within the time the first image alone takes to read (over 5 s).
    EXPECT_EQ(t.wait_exit(4), 0) << "the last key did not end it";
    t.drain(3.0);
    size_t end = t.out.rfind(leave);
    ASSERT_NE(end, std::string::npos) << "the terminal was not given back";
    EXPECT_EQ(t.out.find(sixel_image, image + 1), std::string::npos) << "a second image was begun";
    size_t closed = t.out.find("\x1b\\", image);
    EXPECT_LT(closed, end) << "the image was not ended before the reset";
    EXPECT_LT(end - image, 60'000u) << "the whole image was sent first";
    EXPECT_TRUE(test::same_mode(t.before, t.now()));
}

}
