// SPDX-License-Identifier: MIT
#include "font.h"

#include "keys/keys.h"
#include "text/utf8.h"
#include "text/visible.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>
#include <zlib.h>

namespace host::window {

namespace {

constexpr size_t glyph_bytes = 16;  // 16 rows of 8 pixels

using Table = std::vector<std::pair<char32_t, uint16_t>>;  // code point, glyph

std::runtime_error fault(const std::string& file, const std::string& what)
{
    return std::runtime_error("the console font " + visible(file) + " " + what);
}

// The whole file, uncompressed where it is gzip (zlib reads a plain file as it is).
std::vector<uint8_t> read_all(const std::string& file)
{
    errno = 0;
    std::unique_ptr<gzFile_s, int (*)(gzFile)> f(gzopen(file.c_str(), "rb"), gzclose);
    if (!f)
        throw std::runtime_error("cannot read the console font " + visible(file) +
                                 (errno ? ": " + std::string(std::strerror(errno)) : ""));
    std::vector<uint8_t> data;
    uint8_t buf[8192];
    int n;
    while ((n = gzread(f.get(), buf, sizeof buf)) > 0)
        data.insert(data.end(), buf, buf + n);
    int error = Z_OK;
    const char* why = gzerror(f.get(), &error);
    if (error == Z_BUF_ERROR)
        throw fault(file, "is cut short (its compressed data ends early)");
    if (n < 0 || error != Z_OK)
        throw fault(file, std::string("cannot be read: ") + (error == Z_ERRNO ? std::strerror(errno) : why));
    return data;
}

uint32_t u32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Version 1's table: each glyph's code points in UCS-2, then FFFFh; FFFEh starts the
// glyph's sequences of combining characters, which the console does not show.
Table psf1_table(const std::vector<uint8_t>& d, size_t at, size_t count)
{
    Table table;
    bool sequences = false;
    for (size_t g = 0; at + 1 < d.size() && g < count; at += 2) {
        auto u = char32_t(d[at] | d[at + 1] << 8);
        if (u == 0xffff) {
            g++;
            sequences = false;
        } else if (u == 0xfffe) {
            sequences = true;
        } else if (!sequences) {
            table.push_back({u, uint16_t(g)});
        }
    }
    return table;
}

// Version 2's table: the same in UTF-8, each glyph's list ended by FFh, sequences after FEh.
Table psf2_table(const std::vector<uint8_t>& d, size_t at, size_t count)
{
    using Step = Utf8Decoder::Step;
    Table table;
    Utf8Decoder utf8;
    bool sequences = false;
    for (size_t g = 0; at < d.size() && g < count; at++) {
        uint8_t b = d[at];
        if (b == 0xff || b == 0xfe) {
            utf8.finish();
            sequences = b == 0xfe;
            g += b == 0xff;
            continue;
        }
        if (sequences)
            continue;
        Step s = utf8.feed(b);
        if (s == Step::cut_short)
            s = utf8.feed(b);
        if (s == Step::character)
            table.push_back({utf8.code(), uint16_t(g)});
    }
    return table;
}

}

Font::Font(const std::string& file)
{
    std::vector<uint8_t> d = read_all(file);
    size_t header, count, width = 8, height;
    bool psf1 = d.size() >= 2 && d[0] == 0x36 && d[1] == 0x04;
    bool psf2 = d.size() >= 4 && u32(d, 0) == 0x864ab572;
    if (!psf1 && !psf2)
        throw fault(file, "is not a PSF font");
    if (d.size() < (psf1 ? 4 : 32))
        throw fault(file, "is cut short (its header is incomplete)");
    if (psf1) {
        header = 4;
        count = d[2] & 1 ? 512 : 256;
        height = d[3];
    } else {
        header = u32(d, 8);
        count = u32(d, 16);
        height = u32(d, 24);
        width = u32(d, 28);
        if (u32(d, 20) != height * ((width + 7) / 8) || header < 32)
            throw fault(file, "is not a PSF font (its header does not add up)");
    }
    if (width != 8 || height != 16)
        throw fault(file, "has glyphs of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; the console needs 8 x 16");
    if (count == 0 || count > 65536)
        throw fault(file, "has " + std::to_string(count) + " glyphs");
    if (d.size() < header + count * glyph_bytes)
        throw fault(file, "is cut short (" + std::to_string(count) + " glyphs need " +
                              std::to_string(header + count * glyph_bytes) + " bytes, it has " +
                              std::to_string(d.size()) + ")");
    size_t end = header + count * glyph_bytes;
    bool has_table = psf1 ? d[2] & 2 : u32(d, 12) & 1;
    Table table = !has_table ? Table{} : psf1 ? psf1_table(d, end, count) : psf2_table(d, end, count);
    glyphs_.assign(d.begin() + long(header), d.begin() + long(end));
    // A font with no table holds code page 437 in order; one with a table shows glyph 0 for a
    // character it does not have.
    for (int c = 0; c < 256; c++) {
        char32_t u = keys::unicode(uint8_t(c));
        map_[size_t(c)] = uint16_t(size_t(c) < count && table.empty() ? c : 0);
        for (auto [code, g] : table)
            if (code == u) {
                map_[size_t(c)] = g;
                break;
            }
    }
}

std::string find_font()
{
    if (const char* f = std::getenv("QUOREN_FONT"))
        return f;
    for (const char* f : {"/usr/share/consolefonts/Lat15-VGA16.psf.gz", "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
                          "/usr/share/consolefonts/default8x16.psf.gz"})
        if (std::filesystem::exists(f))
            return f;
    throw std::runtime_error("no 8 x 16 console font found: install Debian's console-setup-linux or set QUOREN_FONT");
}

}
