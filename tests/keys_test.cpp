// SPDX-License-Identifier: MIT
#include "keys/dom_keys.h"
#include "keys/keys.h"
#include "keys/term_decoder.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using host::keys::Reply;

// Bytes a terminal sends, and the DOS characters they must become; a pause byte marks a
// silence long enough for the decoder to settle what came before.
const char pause = '\xfe';
// Strings, not character pointers, because an extended key is a 0 followed by its scan code: the
// up arrow is 0, 48h. A literal holding a NUL needs the s suffix, or it would end there.
struct Case {
    std::string bytes, chars;
};

// Feeds one byte at a time, as a terminal's input may arrive in pieces. FEh can serve as the pause
// because it never occurs in UTF-8. The answers are copied out only if the caller asks for them.
std::string decode(const std::string& bytes, std::vector<Reply>* replies = nullptr)
{
    host::keys::TermDecoder d;
    for (char c : bytes)
        c == pause ? d.timeout() : d.feed(uint8_t(c));
    // Input may end inside a sequence. A lone Escape could still begin an arrow key, and only this
    // silence settles it as the Escape key.
    d.timeout();
    if (replies)
        *replies = d.replies;
    return d.keys;
}

// Unknown sequences must vanish whole: ESC [99~ leaves nothing, and the x after it is a key. ESC
// [1;2R is F3 with a modifier, but ESC [12;40R is a cursor report and gives no key. Some literals
// are split, as in "\x1b" "a", because a hex escape would otherwise take the a as one more digit.
TEST(TermDecoder, Table)
{
    // clang-format off
    const Case cases[] = {
        {"az AZ09~", "az AZ09~"},
        {"\r", "\r"}, {"\n", "\r"}, {"\x7f", "\b"}, {"\b", "\b"}, {"\t", "\t"},
        {"\x01\x03\x1a", "\x01\x03\x1a"}, {"\0"s, "\0\x03"s},
        {"\x1b", "\x1b"}, {"\x1b\xfe\x1b", "\x1b\x1b"}, {"\x1b\x1b", "\x1b\x1b"},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", "\0\x48\0\x50\0\x4d\0\x4b"s},
        {"\x1bOA\x1bOD\x1bOH\x1bOF", "\0\x48\0\x4b\0\x47\0\x4f"s},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "\0\x47\0\x4f\0\x47\0\x4f\0\x47\0\x4f"s},
        {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "\0\x49\0\x51\0\x52\0\x53"s},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", "\0\x3b\0\x3c\0\x3d\0\x3e"s},
        {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", "\0\x3b\0\x3f\0\x40\0\x44\0\x85\0\x86"s},
        {"\x1b[[A\x1b[[E", "\0\x3b\0\x3f"s},
        {"\x1b[1;5A\x1b[3;2~\x1b[1;2P", "\0\x48\0\x53\0\x3b"s},
        {"\x1b" "a\x1bQ\x1bm", "\0\x1e\0\x10\0\x32"s},
        {"\x1b" "1\x1b.", "1."},
        {"\x1b[\xfex", "[x"}, {"\x1bO\xfe", "\0\x18"s},
        {"\x1b[99~x\x1b[200~y\x1b[?1;2Rz\x1b[>0;1u", "xyz"},
        {"\x1b[" + std::string(300, ';') + "A!", "!"},
        {"\x1bP>|XTerm(379)\x1b\\k", "k"}, {"\x1b_Gi=31;OK\x1b\\k", "k"}, {"\x1b_\xfe", "_"},
        {"\x1b[1;2R\x1b[1;5R", "\0\x3d\0\x3d"s}, {"\x1b[12;40Rk", "k"},
        {"\xc3\xa9\xe2\x96\x80\xe2\x82\xac\xf0\x9f\x98\x80", "\x82\xdf??"},
        {"\xc3\xfe" "a", "?a"}, {"\xc3" "a", "?a"}, {"\xff", "?"}, {"\xc0\x80\xc1\xbf", "??"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes), c.chars) << testing::PrintToString(c.bytes);
}

// Keys typed between a terminal's answers must survive in order, and the answers keep their own
// order. ESC [2;4R is reported as a cursor position, while ESC [1;2R becomes F3 and is missing
// from the replies.
TEST(TermDecoder, AnswersAreSetApartFromKeys)
{
    std::vector<Reply> replies;
    std::string keys = decode(
        "a\x1b]4;1;rgb:cdcd/0000/0000\x07"
        "b\x1b[?2026;2$yc\x1b]4;2;rgb:00/ff/00\x1b\\d\x1b[2;4Re\x1b[1;2R"
        "f\x1b_Gi=31;OK\x1b\\g\x1b[?1;0;256Sh\x1b[?64;1;22c",
        &replies);
    EXPECT_EQ(keys,
              "abcde\0\x3d"
              "fgh"s);
    EXPECT_EQ(replies, (std::vector<Reply>{{Reply::osc, "4;1;rgb:cdcd/0000/0000"},
                                           {Reply::mode_report, "2026;2"},
                                           {Reply::osc, "4;2;rgb:00/ff/00"},
                                           {Reply::cursor_report, "2;4"},
                                           {Reply::apc, "Gi=31;OK"},
                                           {Reply::graphics_attributes, "1;0;256"},
                                           {Reply::device_attributes, "64;1;22"}}));
}

// Text from a terminal and from a window's text event becomes the same DOS characters, a
// malformed character '?' either way.
TEST(Utf8, TerminalAndWindowTextAlike)
{
    // clang-format off
    const Case cases[] = {
        {"\xc3\xa9", "\x82"}, {"\xe0\x83\xa9", "?"}, {"\xc1\x81", "?"}, {"\xed\xa0\x80", "?"},
        {"\xf4\x90\x80\x80", "?"}, {"\xe2\x96" "a", "?a"}, {"\x80\x80", "??"}, {"\xe2\x96", "?"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Here the character arrives byte by byte, and one cut off at the end becomes '?' through
        // decode()'s closing timeout.
        EXPECT_EQ(decode(c.bytes), c.chars) << testing::PrintToString(c.bytes);
        // The same text in one piece. E2h 96h followed by a must give '?' and still keep the a,
        // which is not part of the broken character.
        EXPECT_EQ(host::keys::from_utf8(c.bytes), c.chars) << testing::PrintToString(c.bytes);
    }
}

TEST(Keys, AltLettersAndCodePage437)
{
    std::string letters = "qwertyuiopasdfghjklzxcvbnm";
    // In the order of the letters above, by keyboard row: q to p are 10h to 19h, a to l 1Eh to
    // 26h, z to m 2Ch to 32h.
    uint8_t expected[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1e, 0x1f, 0x20,
                          0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2c, 0x2d, 0x2e, 0x2f, 0x30, 0x31, 0x32};
    for (size_t i = 0; i < letters.size(); i++) {
        EXPECT_EQ(host::keys::alt_scan(letters[i]), expected[i]) << letters[i];
        // In ASCII a capital is 32 below its small letter, and both must give the same scan code.
        EXPECT_EQ(host::keys::alt_scan(char(letters[i] - 32)), expected[i]) << letters[i];
    }
    // 0 means there is no scan code, so a caller can tell that Alt with this character is no
    // extended key.
    EXPECT_EQ(host::keys::alt_scan('1'), 0);
    // The no-break space becomes FFh and pi E3h; the euro sign has no place in code page 437 and
    // becomes '?'.
    EXPECT_EQ(host::keys::from_utf8("A\xc3\x87\xc3\xbc\xc2\xa0\xe2\x96\x88\xcf\x80\xe2\x82\xac"),
              "A\x80\x81\xff\xdb\xe3?");
}

}

namespace {

// The names are those a browser gives its keys. A name can't be told from a character by its
// length in bytes, since \xc3\xa9 is one character in two. Ctrl with a letter gives the same code
// in either case (c is 3, Z is 1Ah), and keys that type nothing, such as Shift or Dead, must give
// an empty string, not their names.
TEST(DomKeys, Table)
{
    // clang-format off
    struct { const char* key; bool ctrl, alt; std::string chars; } cases[] = {
        {"a", false, false, "a"}, {"A", false, false, "A"}, {" ", false, false, " "}, {"\xc3\xa9", false, false, "\x82"},
        {"Enter", false, false, "\r"}, {"Escape", false, false, "\x1b"}, {"Backspace", false, false, "\b"},
        {"Tab", false, false, "\t"}, {"c", true, false, "\x03"}, {"Z", true, false, "\x1a"}, {"x", false, true, "\0\x2d"s},
        {"1", true, false, ""}, {"ArrowUp", false, false, "\0\x48"s}, {"ArrowDown", false, false, "\0\x50"s},
        {"ArrowLeft", false, false, "\0\x4b"s}, {"ArrowRight", false, false, "\0\x4d"s}, {"Home", false, false, "\0\x47"s},
        {"End", false, false, "\0\x4f"s}, {"PageUp", false, false, "\0\x49"s}, {"PageDown", false, false, "\0\x51"s},
        {"Insert", false, false, "\0\x52"s}, {"Delete", false, false, "\0\x53"s}, {"F1", false, false, "\0\x3b"s},
        {"F10", false, false, "\0\x44"s}, {"F11", false, false, "\0\x85"s}, {"F12", false, false, "\0\x86"s},
        {"Shift", false, false, ""}, {"Control", true, false, ""}, {"Alt", false, true, ""}, {"Dead", false, false, ""},
    };
    // clang-format on
    for (auto& c : cases)
        EXPECT_EQ(host::keys::from_dom(c.key, c.ctrl, c.alt), c.chars) << c.key;
}

}
