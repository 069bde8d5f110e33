// SPDX-License-Identifier: MIT
// Plays a terminal that answers each question with arbitrary bytes (one piece of the input each,
// the pieces split at FFh; a piece's first byte says how long the answer took, in milliseconds)
// and checks what is concluded from them: the palette kept to give back is only ever colours
// in the terminal's own form, so nothing the terminal said is sent back to it but those, and
// the cell size is a size.
#include "keys/term_decoder.h"
#include "terminal/proof/image_proof.h"
#include "terminal/proof/proof.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using host::term::Answer;

struct Terminal {
    std::string_view input;

    // The next piece as the terminal's bytes, decoded as the terminal screen decodes them.
    Answer answer()
    {
        Answer a;
        size_t end = input.find('\xff');
        std::string_view piece = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (piece.empty())
            return a;
        a.took = std::chrono::milliseconds(uint8_t(piece[0]));
        host::keys::TermDecoder d;
        d.feed_all(piece.substr(1));
        d.timeout();
        for (host::keys::Reply& r : d.replies) {
            if (a.complete)
                break;
            if (r.kind == host::keys::Reply::device_attributes) {
                a.complete = true;
                a.attributes = r.text;
            } else {
                a.replies.push_back(std::move(r));
            }
        }
        return a;
    }
};

bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// rgb:R/G/B, each of 1 to 4 hex digits.
bool colour_form(std::string_view s)
{
    if (!s.starts_with("rgb:"))
        return false;
    s.remove_prefix(4);
    for (int part = 0; part < 3; part++) {
        size_t n = 0;
        while (n < s.size() && hex(s[n]))
            n++;
        if (n < 1 || n > 4)
            return false;
        s.remove_prefix(n);
        if (part < 2) {
            if (s.empty() || s[0] != '/')
                return false;
            s.remove_prefix(1);
        }
    }
    return s.empty();
}

void check(const host::term::Findings& f)
{
    for (const std::string& s : f.saved)
        if (!s.empty() && !colour_form(s))
            __builtin_trap();
    for (char c : host::term::restore_palette(f))
        if ((uint8_t(c) < 0x20 && c != '\x1b' && c != '\x07') || uint8_t(c) >= 0x7f)
            __builtin_trap();
    for (double d : {f.cell_width, f.cell_height})
        if (!std::isfinite(d) || d < 0)
            __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first bytes: the terminal's size in cells and pixels, and what the environment says.
    int cols = data[0] % 200, rows = data[1] % 100;
    bool truecolor = data[2] & 1, utf8 = data[2] & 2, tmux = data[2] & 4;
    host::term::ImageOptions images{(data[2] & 8) != 0, data[3] * 16, data[3] * 9};
    Terminal t{std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4)};
    auto ask = [&](const std::string&) { return t.answer(); };
    host::term::Findings f = host::term::examine(ask, std::nullopt, truecolor, cols, rows, utf8, images);
    check(f);
    if (tmux) {
        host::term::examine_through_tmux(ask, std::nullopt, f);
        check(f);
    }
    for (auto c = host::term::cheaper(f, f.colours); c; c = host::term::cheaper(f, *c)) {
    }
    return 0;
}
