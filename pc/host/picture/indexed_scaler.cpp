// SPDX-License-Identifier: MIT
#include "indexed_scaler.h"

#include <algorithm>
#include <unordered_map>

namespace host::picture {

// Sizes every buffer for the new geometry and forgets the old blends. The indices become all 0
// until picture() supplies real ones.
void IndexedScaler::layout(int sw, int sh, int w, int h, int factor)
{
    sw_ = sw;
    sh_ = sh;
    cols_ = taps(sw, w, factor);
    rows_ = taps(sh, h, factor);
    direct_.layout(sw, sh, w, h, factor);
    ids_.assign(size_t(w) * size_t(h), 0);
    indices_.assign(size_t(sw) * size_t(sh), 0);
    changed_ = true;
    known_ = too_many_ = false;
}

void IndexedScaler::picture(const uint8_t* indices)
{
    // The count comes from layout(), so that must run first and `indices` must hold sw x sh bytes.
    std::copy_n(indices, indices_.size(), indices_.begin());
    changed_ = true;
    known_ = too_many_ = false;
}

// Numbers the distinct blends in order of first appearance and stores each output pixel's number
// in `ids_`. On false, `ids_` and `blends_` are only partly filled, so the caller must not use
// them.
bool IndexedScaler::find_blends()
{
    blends_.clear();
    std::unordered_map<uint64_t, uint16_t> seen;
    seen.reserve(1 << 14);
    size_t w = cols_.size();
    for (size_t y = 0; y < rows_.size(); y++) {
        Tap ty = rows_[y];
        uint16_t* ids = &ids_[y * w];
        // Rows with the same taps show the same blends.
        if (y > 0 && ty == rows_[y - 1]) {
            std::copy_n(ids - w, w, ids);
            continue;
        }
        const uint8_t* upper = &indices_[size_t(ty.a) * size_t(sw_)];
        // With weight 0 the second pixel has no effect, so the first stands in for it, here and
        // for columns below. Otherwise equal blends would get different keys and be counted twice.
        const uint8_t* lower = &indices_[size_t(ty.w ? ty.b : ty.a) * size_t(sw_)];
        for (size_t x = 0; x < w; x++) {
            Tap tx = cols_[x];
            int b = tx.w ? tx.b : tx.a;
            Blend k{upper[tx.a], upper[b], lower[tx.a], lower[b], uint16_t(tx.w), uint16_t(ty.w)};
            // The key holds every field in full, so different blends never share one. A weight can
            // be 256, which needs more than 8 bits.
            uint64_t key = uint64_t(k.p) | uint64_t(k.q) << 8 | uint64_t(k.r) << 16 | uint64_t(k.s) << 24 |
                           uint64_t(k.wx) << 32 | uint64_t(k.wy) << 48;
            auto [at, fresh] = seen.try_emplace(key, uint16_t(blends_.size()));
            if (fresh) {
                // Ids 0 to 65535 fill the 16-bit range exactly; one more blend would wrap to id 0,
                // so the search stops before storing it.
                if (blends_.size() == most_blends)
                    return false;
                blends_.push_back(k);
            }
            ids[x] = at->second;
        }
    }
    find_runs();
    return true;
}

// Each row's blends as runs of one blend, where a pixel's blend repeats across often enough
// (a large enlargement) that filling runs is quicker than looking each pixel up.
void IndexedScaler::find_runs()
{
    // Row y owns the runs from row_runs_[y] up to row_runs_[y + 1], hence the extra entry at the
    // end. An empty range means either a repeat of the row above, which scale() copies before it
    // looks at runs, or a row to be looked up pixel by pixel.
    runs_.clear();
    row_runs_.assign(rows_.size() + 1, 0);
    size_t w = cols_.size();
    for (size_t y = 0; y < rows_.size(); y++) {
        row_runs_[y] = uint32_t(runs_.size());
        if (y > 0 && rows_[y] == rows_[y - 1])
            continue;
        const uint16_t* ids = &ids_[y * w];
        size_t first = runs_.size();
        for (size_t x = 0; x < w;) {
            size_t end = x + 1;
            // The cap keeps the length within Run's 16 bits; a longer stretch simply becomes
            // several runs.
            while (end < w && ids[end] == ids[x] && end - x < 0xffff)
                ++end;
            runs_.push_back({ids[x], uint16_t(end - x)});
            x = end;
        }
        // At a width of 1280, 213 runs are kept (213 * 6 = 1278), while 214 are discarded (1284).
        if ((runs_.size() - first) * min_run > w)
            runs_.resize(first);
    }
    row_runs_[rows_.size()] = uint32_t(runs_.size());
}

void IndexedScaler::scale_directly(const Colours8& colours, uint32_t* out, int pitch, PixelFormat format)
{
    direct_.scale(indices_.data(), colours, out, pitch);
    // Scaler writes 0xFFRRGGBB, which is the default format; for any other, the finished pixels
    // are repacked in place.
    if (format == PixelFormat{})
        return;
    for (size_t y = 0; y < rows_.size(); y++)
        for (uint32_t& p : std::span(out + y * size_t(pitch), cols_.size()))
            p = format.pack(p >> 16 & 0xff, p >> 8 & 0xff, p & 0xff);
}

void IndexedScaler::scale(const Colours8& colours, uint32_t* out, int pitch, PixelFormat format)
{
    // The first frame after picture() goes the direct way and clears `changed_`; the second gets
    // here and pays for the search. `too_many_` stops a failed search from being repeated at each
    // frame until the picture or layout changes.
    if (!changed_ && !known_ && !too_many_) {
        known_ = find_blends();
        too_many_ = !known_;
    }
    if (!known_) {
        changed_ = false;
        scale_directly(colours, out, pitch, format);
        return;
    }
    // The same arithmetic as Scaler's: each row blended across, then the two rows down.
    auto mix = [](uint32_t a, uint32_t b, uint32_t w) { return (a * (256 - w) + b * w) >> 8; };
    colours_.resize(blends_.size());
    for (size_t i = 0; i < blends_.size(); i++) {
        const Blend& k = blends_[i];
        const Colour8 &p = colours[k.p], &q = colours[k.q], &r = colours[k.r], &s = colours[k.s];
        // Each mix drops its fraction, so the order, across and then down, matters for matching
        // Scaler to the last bit.
        auto channel = [&](uint8_t Colour8::*c) { return mix(mix(p.*c, q.*c, k.wx), mix(r.*c, s.*c, k.wx), k.wy); };
        colours_[i] = format.pack(channel(&Colour8::r), channel(&Colour8::g), channel(&Colour8::b));
    }
    size_t w = cols_.size();
    const uint32_t* table = colours_.data();
    for (size_t y = 0; y < rows_.size(); y++) {
        uint32_t* row = out + y * size_t(pitch);
        // A row with the same taps as the one above is the same row (most rows, enlarged).
        if (y > 0 && rows_[y] == rows_[y - 1]) {
            // This reads back the row just written, so `out` must be readable memory.
            std::copy_n(row - pitch, w, row);
            continue;
        }
        if (row_runs_[y] == row_runs_[y + 1]) {
            const uint16_t* ids = &ids_[y * w];
            for (size_t x = 0; x < w; x++)
                row[x] = table[ids[x]];
            continue;
        }
        for (uint32_t i = row_runs_[y]; i < row_runs_[y + 1]; i++) {
            Run r = runs_[i];
            // fill_n returns the end of what it filled, where the next run starts.
            row = std::fill_n(row, r.length, table[r.id]);
        }
    }
}

}
