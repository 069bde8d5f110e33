// SPDX-License-Identifier: MIT
// A terminal's picture read back from a screenshot of its window: where the picture is, which
// step of the rotation its colours show in the mode the terminal was given, and how many of its
// pixels are wrong. For the tests of real terminals, under X11 and under Wayland.
#pragma once

#include "fixture.h"
#include "shot.h"
#include "xterm256.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace test::term_picture {

namespace fs = std::filesystem;
using Box = test::Rect;
using test::Shot;
using test::wrong_pixels;

inline std::string read_file(const fs::path& p)
{
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The picture: the run of non-black pixels through the window's centre, across and down. Around
// it are the black bars and the terminal's black background.
inline std::optional<Box> find_box(const Shot& s)
{
    if (s.w == 0)
        return std::nullopt;
    int cx = s.w / 2, cy = s.h / 2;
    if (s.at(cx, cy) == 0)
        return std::nullopt;
    Box b;
    int l = cx, r = cx, t = cy, d = cy;
    while (l > 0 && s.at(l - 1, cy) != 0)
        l--;
    while (r + 1 < s.w && s.at(r + 1, cy) != 0)
        r++;
    while (t > 0 && s.at(cx, t - 1) != 0)
        t--;
    while (d + 1 < s.h && s.at(cx, d + 1) != 0)
        d++;
    b = {l, t, r - l + 1, d - t + 1};
    return b;
}

// The colours a terminal's cells are seen to hold: 256-colour cells in xterm's colours or in
// Eterm's (whose cube has other levels).
enum class Mode { palette, truecolor, xterm256, eterm256 };

// What a cell showing each entry of `dac` looks like in `mode`: in 256 colours, the nearest
// colour the terminal's palette has.
inline host::Colours8 shown(const host::Dac& dac, Mode mode)
{
    host::Colours8 colours = test::shown(dac);
    if (mode == Mode::xterm256)
        for (host::Colour8& c : colours)
            c = test::xterm256(test::nearest_xterm256(c));
    if (mode == Mode::eterm256)
        for (host::Colour8& c : colours)
            c = test::eterm256(test::nearest256(c, test::eterm_levels));
    return colours;
}

// Sample points over the box, each with the frame's colour indices near it: the cells' sampling
// and a glyph's edges move a point by a few frame pixels.
struct Sample {
    uint32_t pixel;
    std::vector<uint8_t> indices;
};

inline std::vector<Sample> samples(const Shot& s, Box b)
{
    std::vector<Sample> out;
    for (int j = 0; j < 12; j++)
        for (int i = 0; i < 16; i++) {
            int X = b.x + int((i + 0.5) * b.w / 16), Y = b.y + int((j + 0.5) * b.h / 12);
            int fx = (X - b.x) * 320 / b.w, fy = (Y - b.y) * 200 / b.h;
            Sample p{s.at(X, Y), {}};
            for (int y = std::max(0, fy - 4); y <= std::min(199, fy + 4); y++)
                for (int x = std::max(0, fx - 4); x <= std::min(319, fx + 4); x++)
                    p.indices.push_back(uint8_t(test::index_at(x, y)));
            std::sort(p.indices.begin(), p.indices.end());
            p.indices.erase(std::unique(p.indices.begin(), p.indices.end()), p.indices.end());
            out.push_back(std::move(p));
        }
    return out;
}

// The share of sample points whose colour is that of a frame pixel near it under `dac`.
inline double matching(const std::vector<Sample>& points, const host::Dac& dac, Mode mode)
{
    host::Colours8 colours = shown(dac, mode);
    int good = 0;
    for (const Sample& p : points) {
        bool ok = false;
        for (uint8_t n : p.indices) {
            host::Colour8 c = colours[n];
            auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
            ok |= near(int(p.pixel >> 16 & 255), c.r) && near(int(p.pixel >> 8 & 255), c.g) &&
                  near(int(p.pixel & 255), c.b);
        }
        good += ok;
    }
    return double(good) / double(points.size());
}

inline double matching(const Shot& s, Box b, const host::Dac& dac, Mode mode)
{
    return matching(samples(s, b), dac, mode);
}

// The step of the rotation the shot shows best, and how well.
inline std::pair<long, double> best_step(const Shot& s, Box b, Mode mode)
{
    std::pair<long, double> best{-1, 0};
    std::vector<Sample> points = samples(s, b);
    for (long k = 0; k < 511; k++)
        if (double m = matching(points, test::dac_after(k), mode); m > best.second)
            best = {k, m};
    return best;
}

// The fewest wrong pixels for the steps next to `k`: the best step by sample points may be
// one off, as neighbouring steps differ little.
inline int wrong_near(const Shot& s, Box b, long k, int tolerance)
{
    int fewest = host::pixels;
    for (long j = std::max(0L, k - 1); j <= k + 1; j++)
        fewest = std::min(fewest, wrong_pixels(s, b, test::dac_after(j % 511), tolerance));
    return fewest;
}

inline void write_ppm(const fs::path& p, const Shot& s)
{
    std::ofstream f(p, std::ios::binary);
    f << "P6\n" << s.w << " " << s.h << "\n255\n";
    for (uint32_t px : s.px)
        f << char(px >> 16) << char(px >> 8) << char(px);
}

// The colours a mode as --stats names it shows.
inline Mode mode_named(std::string_view how)
{
    // An image shows the DAC's colours as 24-bit cells do.
    if (how.substr(0, how.find(';')).find(" image") != std::string_view::npos || how.starts_with("truecolor"))
        return Mode::truecolor;
    if (how.starts_with("palette"))
        return Mode::palette;
    if (how.starts_with("256, Eterm's"))
        return Mode::eterm256;
    return Mode::xterm256;
}

// The modes the picture was shown in, as --stats says: the one chosen and, where the terminal
// fell behind, the one it was moved to.
inline std::vector<Mode> modes_in(const std::string& stats)
{
    constexpr std::string_view chosen = "colours: ", moved = "; the terminal fell behind, so ";
    size_t at = stats.find(chosen);
    if (at == std::string::npos)
        return {Mode::xterm256};
    std::string_view how = std::string_view(stats).substr(at + chosen.size());
    size_t fell = how.find(moved);
    std::vector<Mode> modes{mode_named(how.substr(0, fell))};
    if (fell != std::string_view::npos)
        modes.push_back(mode_named(how.substr(fell + moved.size())));
    return modes;
}

}
