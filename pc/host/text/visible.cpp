// SPDX-License-Identifier: MIT
#include "visible.h"

#include <cstdint>
#include <cstdio>

namespace host {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, and its code point;
// 0 if there is none.
size_t sequence(std::string_view s, char32_t& c)
{
    auto at = [&](size_t i) { return i < s.size() ? uint8_t(s[i]) : uint8_t(0); };
    uint8_t b = at(0);
    size_t n = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
    if (n == 0)
        return 0;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    uint8_t low = b == 0xe0 ? 0xa0 : b == 0xf0 ? 0x90 : 0x80;
    uint8_t high = b == 0xed ? 0x9f : b == 0xf4 ? 0x8f : 0xbf;
    if (at(1) < low || at(1) > high)
        return 0;
    c = b & (0xff >> (n + 1));
    for (size_t i = 1; i < n; i++) {
        if ((at(i) & 0xc0) != 0x80)
            return 0;
        c = c << 6 | (at(i) & 0x3f);
    }
    return n;
}

bool hidden_format(char32_t c)
{
    return (c >= 0x80 && c <= 0x9f) || c == 0x61c || c == 0x200e || c == 0x200f || (c >= 0x2028 && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

void append(std::string& out, const char* format, unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

}

std::string visible(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto b = uint8_t(text[i]);
        if (b >= 0x20 && b < 0x7f) {
            out += char(b);
            i++;
        } else if (b == '\t' || b == '\n' || b == '\r') {
            out += b == '\t' ? "\\t" : b == '\n' ? "\\n" : "\\r";
            i++;
        } else if (char32_t c = 0; size_t n = sequence(text.substr(i), c)) {
            if (hidden_format(c))
                append(out, "\\u%04x", unsigned(c));
            else
                out += text.substr(i, n);
            i += n;
        } else {
            append(out, "\\x%02x", b);
            i++;
        }
    }
    return out;
}

}
