// SPDX-License-Identifier: MIT
// The colours a terminal type's terminfo entry says it has: Debian's own entries (as `tput
// colors` reads them), entries built here in both compiled forms, and broken ones.
#include "temp_dir.h"
#include "terminal/proof/terminfo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using host::term::terminfo_colours;
using host::term::terminfo_entry;

// A compiled entry: the header, the names, `bools` booleans (all false) and the numbers, each
// `width` bytes, with `colours` (or none given, -1) as the 14th; no strings.
std::string entry(const std::string& names, int bools, int colours, int width = 2)
{
    std::string e;
    auto put = [&](long v, int bytes) {
        for (int i = 0; i < bytes; i++)
            e += char(v >> (8 * i) & 0xff);
    };
    put(width == 2 ? 0432 : 01036, 2);
    put(long(names.size()) + 1, 2);
    put(bools, 2);
    put(15, 2);
    put(0, 2);
    put(0, 2);
    e += names + '\0';
    e.append(size_t(bools), '\0');
    if (e.size() % 2)
        e += '\0';
    for (int n = 0; n < 15; n++)
        put(n == 13 ? colours : n == 0 ? 80 : -1, width);
    return e;
}

TEST(Terminfo, DebiansEntries)
{
    // GNU screen's TERM where the terminal outside says TERM=xterm, and where it has 256 colours.
    EXPECT_EQ(terminfo_colours(terminfo_entry("screen")), 8);
    EXPECT_EQ(terminfo_colours(terminfo_entry("screen.xterm-256color")), 256);
    EXPECT_EQ(terminfo_colours(terminfo_entry("xterm-256color")), 256);
    EXPECT_EQ(terminfo_colours(terminfo_entry("xterm")), 8);
    EXPECT_EQ(terminfo_entry("no-such-terminal"), "");
}

TEST(Terminfo, BothCompiledForms)
{
    EXPECT_EQ(terminfo_colours(entry("t|a test", 1, 16)), 16);     // names and booleans even: no padding
    EXPECT_EQ(terminfo_colours(entry("t|a tes", 1, 16)), 16);      // padded to an even byte
    EXPECT_EQ(terminfo_colours(entry("t|a test", 3, 88, 4)), 88);  // 32-bit numbers
    EXPECT_EQ(terminfo_colours(entry("t|a test", 3, 1 << 24, 4)), 1 << 24);
    EXPECT_EQ(terminfo_colours(entry("t|a test", 1, -1)), std::nullopt) << "absent";
    EXPECT_EQ(terminfo_colours(entry("t|a test", 1, -2)), std::nullopt) << "cancelled";
}

TEST(Terminfo, BrokenEntriesSayNothing)
{
    std::string good = entry("t|a test", 1, 16);
    EXPECT_EQ(terminfo_colours(""), std::nullopt);
    EXPECT_EQ(terminfo_colours(good.substr(0, good.size() - 4)), std::nullopt) << "cut short";
    std::string magic = good;
    magic[0] = 'X';
    EXPECT_EQ(terminfo_colours(magic), std::nullopt);
    std::string negative = good;
    negative[3] = char(0xff);  // a names size below zero
    EXPECT_EQ(terminfo_colours(negative), std::nullopt);
    std::string few = good;
    few[6] = 5;  // five numbers: no `colors` among them
    EXPECT_EQ(terminfo_colours(few), std::nullopt);
}

// Where ncurses looks: $TERMINFO first, under the first letter or its hex code; no name that
// leaves the folder.
TEST(Terminfo, LookedForWhereNcursesLooks)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.path / "q");
    std::filesystem::create_directories(dir.path / "71");
    std::ofstream(dir / "q/quoren-test", std::ios::binary) << entry("quoren-test", 1, 16);
    std::ofstream(dir / "71/quoren-hex", std::ios::binary) << entry("quoren-hex", 1, 88);
    std::filesystem::create_directories(dir.path / "s");
    std::ofstream(dir / "s/screen", std::ios::binary) << entry("screen", 1, 16);
    const char* before = std::getenv("TERMINFO");
    std::string saved = before ? before : "";
    setenv("TERMINFO", dir.path.c_str(), 1);
    EXPECT_EQ(terminfo_colours(terminfo_entry("quoren-test")), 16);
    EXPECT_EQ(terminfo_colours(terminfo_entry("quoren-hex")), 88);
    EXPECT_EQ(terminfo_colours(terminfo_entry("screen")), 16) << "TERMINFO comes before the system's";
    EXPECT_EQ(terminfo_entry("../q/quoren-test"), "");
    EXPECT_EQ(terminfo_entry(".hidden"), "");
    if (before)
        setenv("TERMINFO", saved.c_str(), 1);
    else
        unsetenv("TERMINFO");
}

}
