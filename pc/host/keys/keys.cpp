// SPDX-License-Identifier: MIT
#include "keys.h"

#include "text/utf8.h"

#include <algorithm>
#include <array>

namespace host::keys {

namespace {
// Code page 437's characters 80h to FFh.
constexpr std::array<char16_t, 128> high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
}

uint8_t function_key(int n)
{
    // F1 to F10 have consecutive codes, so F10 is 3Bh + 9 = 44h. F11 and F12 lie apart from that
    // run, and a number outside 1 to 12 gives 0.
    if (n >= 1 && n <= 10)
        return uint8_t(f1 + n - 1);
    return n == 11 ? f11 : n == 12 ? f12 : 0;
}

uint8_t alt_scan(char c)
{
    // Letters in the rows of a PC keyboard, each row's scan codes running on from its first.
    static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr uint8_t first[] = {0x10, 0x1e, 0x2c};
    char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    // The column in the row is the offset from the row's first code: 'S' becomes 's', index 1 in
    // the second row, hence 1Eh + 1 = 1Fh.
    for (int r = 0; r < 3; r++)
        if (size_t i = rows[r].find(lower); i != std::string_view::npos && lower >= 'a' && lower <= 'z')
            return uint8_t(first[r] + i);
    return 0;
}

std::string chars(Named k)
{
    switch (k) {
    case Named::enter: return "\r";
    case Named::escape: return "\x1b";
    case Named::backspace: return "\b";
    case Named::tab: return "\t";
    case Named::home: return extended(home);
    case Named::up: return extended(up);
    case Named::pgup: return extended(pgup);
    case Named::left: return extended(left);
    case Named::right: return extended(right);
    case Named::end: return extended(end);
    case Named::down: return extended(down);
    case Named::pgdn: return extended(pgdn);
    case Named::ins: return extended(ins);
    case Named::del: return extended(del);
    // Only F1 to F12 are left here. Their enumerators must stay consecutive and in order, as the
    // number comes from the distance to f1: f3 gives 3, then 3Dh.
    default: return extended(function_key(int(k) - int(Named::f1) + 1));
    }
}

std::string with_ctrl(char letter)
{
    char lower = letter >= 'A' && letter <= 'Z' ? char(letter - 'A' + 'a') : letter;
    // The letter's place in the alphabet is its control code, so 'C' and 'c' both give 03h.
    return lower >= 'a' && lower <= 'z' ? std::string(1, char(lower - 'a' + 1)) : std::string();
}

std::string with_alt(char letter)
{
    uint8_t scan = alt_scan(letter);
    // A scan code of 0 means no letter, and must not be sent on as an extended key made of two
    // zero bytes.
    return scan ? extended(scan) : std::string();
}

uint8_t cp437(char32_t c)
{
    // ASCII is the same in both sets, control codes included, so the table starts at 80h.
    if (c < 0x80)
        return uint8_t(c);
    // The cast keeps only the low 16 bits, so U+100C7 would match the entry for U+00C7. The range
    // test on the next line turns such code points into '?'.
    auto at = std::find(high.begin(), high.end(), char16_t(c));
    return c <= 0xffff && at != high.end() ? uint8_t(0x80 + (at - high.begin())) : uint8_t('?');
}

char32_t unicode(uint8_t c) { return c < 0x80 ? c : high[c - 0x80]; }

std::string from_utf8(std::string_view text)
{
    std::string out;
    Utf8Decoder utf8;
    for (size_t i = 0; i < text.size();) {
        switch (utf8.feed(uint8_t(text[i]))) {
        case Utf8Decoder::Step::more: break;
        case Utf8Decoder::Step::character: out.push_back(char(cp437(utf8.code()))); break;
        case Utf8Decoder::Step::malformed: out.push_back('?'); break;
        // The continue skips the i++ below, so the same byte is fed again as the start of a new
        // character. With a plain break it would be lost.
        case Utf8Decoder::Step::cut_short: out.push_back('?'); continue;  // this byte starts afresh
        }
        i++;
    }
    // Text that ends in the middle of a character still yields one '?' for it.
    if (utf8.finish())
        out.push_back('?');
    return out;
}

}
