// SPDX-License-Identifier: MIT
// Outside text made safe for a terminal: each hostile or odd input and what must be shown.
#include "text/visible.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct Case {
    std::string in, shown;
};

// clang-format off
const Case cases[] = {
    {"", ""},
    {"plain name.gif", "plain name.gif"},
    {"back\\slash", "back\\slash"},
    {"caf\xc3\xa9 \xe2\x82\xac \xe2\x96\x80 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xe2\x96\x80 \xf0\x9f\x98\x80"},
    {"\x1b]0;owned\a", "\\x1b]0;owned\\x07"},
    {"\x1b[2J", "\\x1b[2J"},
    {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
    {"\0\x01\x1f"s, "\\x00\\x01\\x1f"},
    {"\x7f", "\\x7f"},
    {"\x9b" "31m", "\\x9b31m"},
    {"\xc2\x80\xc2\x9b" "1m\xc2\x9d" "0;x\xc2\x9c", "\\u0080\\u009b1m\\u009d0;x\\u009c"},
    {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},
    {"\xe2\x80\xae" "fig.gif", "\\u202efig.gif"},
    {"\xe2\x80\xa8\xe2\x80\xa9\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u2028\\u2029\\u2066\\u2069\\u200e\\u200f\\u061c"},
    {"\xff\xfe", "\\xff\\xfe"},
    {"\xc0\x80\xc1\xbf", "\\xc0\\x80\\xc1\\xbf"},
    {"\xe0\x80\x80", "\\xe0\\x80\\x80"},
    {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"\xf4\x90\x80\x80\xf5\x80", "\\xf4\\x90\\x80\\x80\\xf5\\x80"},
    {"\xc3", "\\xc3"},
    {"\xe2\x82", "\\xe2\\x82"},
    {"\xe2\x82" "a", "\\xe2\\x82a"},
    {"\xc2\x1b[m", "\\xc2\\x1b[m"},
    {"\xf0\x9f\x98", "\\xf0\\x9f\\x98"},
    {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
};
// clang-format on

TEST(Visible, Table)
{
    for (const Case& c : cases)
        EXPECT_EQ(host::visible(c.in), c.shown) << testing::PrintToString(c.in);
}

// Made visible once or twice, a text reads the same, and holds no byte a terminal acts on.
TEST(Visible, OnceIsEnough)
{
    for (const Case& c : cases) {
        std::string once = host::visible(c.in);
        EXPECT_EQ(host::visible(once), once) << testing::PrintToString(c.in);
        for (size_t i = 0; i < once.size(); i++) {
            auto b = uint8_t(once[i]);
            EXPECT_TRUE(b >= 0x20 && b != 0x7f) << testing::PrintToString(once);
            if (b == 0xc2 && i + 1 < once.size()) {
                EXPECT_GE(uint8_t(once[i + 1]), 0xa0) << testing::PrintToString(once);
            }
        }
    }
}

// Every single byte: printable ASCII as it is, anything else in one of the escaped forms.
TEST(Visible, EveryByteAlone)
{
    for (int b = 0; b < 256; b++) {
        std::string shown = host::visible(std::string(1, char(b)));
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        std::string expected = b >= 0x20 && b < 0x7f ? std::string(1, char(b))
                               : b == '\t'           ? "\\t"
                               : b == '\n'           ? "\\n"
                               : b == '\r'           ? "\\r"
                                                     : hex;
        EXPECT_EQ(shown, expected) << b;
    }
}

}
