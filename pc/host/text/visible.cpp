// SPDX-License-Identifier: MIT
#include "visible.h"

#include "utf8.h"

#include <cstdint>
#include <cstdio>

namespace host {

namespace {

// The length of the well-formed multi-byte UTF-8 sequence at the start of `s`, and its code
// point; 0 if there is none (a lone byte below 80h is one the caller deals with).
size_t sequence(std::string_view s, char32_t& c)
{
    Utf8Decoder utf8;
    for (size_t i = 0; i < s.size() && uint8_t(s[0]) >= 0x80; i++) {
        Utf8Decoder::Step step = utf8.feed(uint8_t(s[i]));
        if (step == Utf8Decoder::Step::character) {
            c = utf8.code();
            return i + 1;
        }
        if (step != Utf8Decoder::Step::more)
            return 0;
    }
    return 0;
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
