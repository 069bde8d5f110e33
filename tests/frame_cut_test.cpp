// SPDX-License-Identifier: MIT
// A frame given up at any byte: what closes it leaves the terminal's parser at ground, so the
// reset that follows is read as it is meant.
#include "terminal/frame_cut.h"

#include <gtest/gtest.h>

namespace {

using host::term::closing;

TEST(FrameCut, EachPlaceAFrameCanStop)
{
    const struct {
        const char* where;
        std::string sent;
        std::string closes;
    } cases[] = {
        {"nothing sent", "", ""},
        {"between sequences", "\x1b[1;1H\xe2\x96\x80\x1b[0m", ""},
        {"after a lone ESC", "\x1b[1;1H\x1b", "\\"},
        {"in a control sequence", "\x1b[38;5;1", "\x1b\\"},
        {"in a sixel image", "\x1bP0;1;0q\"1;1;8;6#0;2;0;0;0#0~~", "\x1b\\"},
        {"between a sixel image's ESC and backslash", "\x1bP0;1;0q#0~~\x1b", "\\"},
        {"after a sixel image", "\x1bP0;1;0q#0~~\x1b\\", ""},
        {"in an OSC palette change", "\x1b]4;1;rgb:ff/00", "\x1b\\"},
        {"after an OSC ended by BEL", "\x1b]4;1;rgb:ff/00/00\x07", ""},
        {"in a kitty chunk", "\x1b_Ga=T,f=100,m=1;iVBOR", "\x1b\\"},
        {"after a kitty chunk", "\x1b_Gm=1;AAAA\x1b\\", ""},
        {"BEL inside a DCS ends nothing", "\x1bPq#0\x07~", "\x1b\\"},
        {"an escape with an intermediate", "\x1b(", "\\"},
        {"after an escape with an intermediate", "\x1b(B", ""},
        {"a control sequence ESC cancelled", "\x1b[38\x1b[0m", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(closing(c.sent), c.closes);
        // Whatever it was, what follows the closing is read from ground: nothing more closes.
        EXPECT_EQ(closing(c.sent + c.closes), "");
    }
}

}
