// SPDX-License-Identifier: MIT
// Decoders of the tests' own for the terminal's images: sixel, and kitty's escapes with their
// base64 payloads.
#pragma once

#include <array>
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// The pixels (colour indices, -1 where none is drawn) and colour registers of a sixel image.
struct Sixel {
    // Zero until the raster attributes are read, so a pixel drawn before them counts as outside
    // the image.
    int w = 0, h = 0;
    std::vector<int> px;
    std::map<int, std::array<int, 3>> registers;  // in percent
    std::string body;                             // from the first colour chosen to draw with, to the end
    std::string error;
};

inline Sixel decode_sixel(std::string_view s)
{
    Sixel out;
    if (!s.starts_with("\x1bP") || !s.ends_with("\x1b\\"))
        return out.error = "not a DCS", out;
    size_t q = s.find('q');
    // Drops everything up to the q, parameters included, and the two bytes of the closing ESC
    // backslash.
    s = s.substr(q + 1, s.size() - q - 3);
    size_t at = 0;
    auto number = [&] {
        // With no digits this stays 0, so an omitted parameter reads as 0.
        int n = 0;
        while (at < s.size() && std::isdigit(uint8_t(s[at])))
            n = n * 10 + (s[at++] - '0');
        return n;
    };
    auto numbers = [&] {
        std::vector<int> v{number()};
        while (at < s.size() && s[at] == ';') {
            at++;
            v.push_back(number());
        }
        return v;
    };
    int x = 0, band = 0, colour = -1;
    bool drawing = false;
    while (at < s.size()) {
        char c = s[at++];
        if (c == '"') {
            auto v = numbers();
            if (v.size() != 4)
                return out.error = "raster attributes", out;
            out.w = v[2];
            out.h = v[3];
            out.px.assign(size_t(out.w * out.h), -1);
        } else if (c == '#') {
            auto v = numbers();
            colour = v[0];
            if (v.size() == 1 && !drawing) {
                drawing = true;
                // Steps back from the end of the number to its #: for #12 at offset 10, `at` is
                // now 13, and 13 - 1 - 2 = 10.
                out.body = std::string(s.substr(at - 1 - std::to_string(v[0]).size()));
            }
            // Five numbers define a register, with 2 for RGB: #1;2;100;0;0 makes register 1 red.
            // One number only chooses the colour.
            if (v.size() == 5 && v[1] == 2)
                out.registers[v[0]] = {v[2], v[3], v[4]};
            else if (v.size() != 1)
                return out.error = "colour " + std::to_string(v[0]), out;
        } else if (c == '$') {
            // Back to the left edge of the same band, so another colour can be drawn over it.
            x = 0;
        } else if (c == '-') {
            x = 0;
            band++;
        } else if (c == '!' || (c >= '?' && c <= '~')) {
            int n = 1;
            if (c == '!') {
                // A run: !5~ draws the column ~ five times.
                n = number();
                c = s[at++];
            }
            // A character holds six pixels, the lowest bit on top. A is 2 above ?, so only k = 1
            // is set; in band 2 that is row 2 * 6 + 1 = 13. Unset bits leave their pixels alone
            // and may lie past the edge.
            for (; n > 0; n--, x++)
                for (int k = 0; k < 6; k++)
                    if ((c - '?') >> k & 1) {
                        int y = band * 6 + k;
                        if (x >= out.w || y >= out.h || colour < 0)
                            return out.error = "a pixel outside the image", out;
                        out.px[size_t(y * out.w + x)] = colour;
                    }
        } else {
            return out.error = std::string("byte ") + std::to_string(int(uint8_t(c))), out;
        }
    }
    return out;
}

inline std::string unbase64(std::string_view s)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (v < 0)
            continue;  // padding
        // Bits already used shift out at the top, and the mask with 255 hides the rest. For TWE=,
        // T and W give 19 * 64 + 22 = 1238, and 1238 >> 4 is 77, an M; E completes an a, and its
        // last two bits are dropped.
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char(acc >> bits & 255);
        }
    }
    return out;
}

// The escapes of kitty's protocol in `s`: each one's keys and payload.
struct Escape {
    std::string keys, payload;
};

inline std::vector<Escape> escapes(std::string_view s, std::string& error)
{
    std::vector<Escape> out;
    while (!s.empty()) {
        size_t end = s.find("\x1b\\");
        if (!s.starts_with("\x1b_G") || end == std::string_view::npos) {
            // Escapes must follow one another with nothing between; those read before the failure
            // are still returned.
            error = "not an APC G escape";
            return out;
        }
        std::string_view body = s.substr(3, end - 3);
        size_t semi = body.find(';');
        // Without a semicolon the whole body is keys and the payload is empty.
        out.push_back({std::string(body.substr(0, semi)),
                       semi == std::string_view::npos ? "" : std::string(body.substr(semi + 1))});
        s.remove_prefix(end + 2);
    }
    return out;
}

}
