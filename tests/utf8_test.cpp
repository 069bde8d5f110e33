// SPDX-License-Identifier: MIT
#include "text/utf8.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

// Every character the decoder makes of `bytes`, as U+XXXX or "bad", one space between.
std::string characters(std::string_view bytes)
{
    using Step = host::Utf8Decoder::Step;
    host::Utf8Decoder d;
    std::string out;
    auto put = [&](std::string what) { out += (out.empty() ? "" : " ") + what; };
    for (size_t i = 0; i < bytes.size();) {
        Step s = d.feed(uint8_t(bytes[i]));
        if (s == Step::character) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", unsigned(d.code()));
            put(name);
        } else if (s != Step::more) {
            put("bad");
        }
        if (s != Step::cut_short)
            i++;
    }
    if (d.finish())
        put("bad");
    return out;
}

TEST(Utf8, WellFormedAndMalformed)
{
    // clang-format off
    const struct { std::string bytes, characters; } cases[] = {
        {"A~", "U+0041 U+007E"}, {"\0"s, "U+0000"},
        {"\xc2\x80\xc3\xa9\xdf\xbf", "U+0080 U+00E9 U+07FF"},
        {"\xe0\xa0\x80\xe2\x82\xac\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", "U+0800 U+20AC U+D7FF U+E000 U+FFFF"},
        {"\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", "U+10000 U+1F600 U+10FFFF"},
        // Overlong forms, however long, are one bad character each.
        {"\xc0\x80\xc1\xbf", "bad bad"}, {"\xe0\x80\xaf", "bad"}, {"\xe0\x9f\xbf", "bad"},
        {"\xf0\x80\x80\xaf", "bad"}, {"\xf0\x8f\xbf\xbf", "bad"},
        // Surrogates, and code points past U+10FFFF.
        {"\xed\xa0\x80", "bad"}, {"\xed\xbf\xbf", "bad"}, {"\xf4\x90\x80\x80", "bad"}, {"\xf7\xbf\xbf\xbf", "bad"},
        // Cut short: by a byte that is no continuation (which then counts on its own) or by the end.
        {"\xc3" "a", "bad U+0061"}, {"\xe2\x82" "a", "bad U+0061"}, {"\xf0\x9f\x98\xc3\xa9", "bad U+00E9"},
        {"\xe2\x82", "bad"}, {"\xf0\x9f\x98", "bad"}, {"\xc3\xc3", "bad bad"},
        // Bytes that start nothing: stray continuation bytes and F8h to FFh.
        {"\x80", "bad"}, {"\xbf\x80" "a", "bad bad U+0061"}, {"\xc3\xa9\xa9", "U+00E9 bad"},
        {"\xf8\x88\x80\x80\x80", "bad bad bad bad bad"}, {"\xfe\xff", "bad bad"},
    };
    // clang-format on
    for (auto& c : cases)
        EXPECT_EQ(characters(c.bytes), c.characters) << testing::PrintToString(c.bytes);
}

}
