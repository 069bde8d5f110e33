// SPDX-License-Identifier: MIT
#include "font.h"

#include "keys/keys.h"
#include "text/errno_text.h"
#include "text/utf8.h"
#include "text/visible.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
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

// The most a table of code points may hold: Debian's fonts need a few KB for 512 glyphs.
constexpr size_t most_table_bytes = 64 * 1024;
// Version 2 fonts carry their header's length and count of glyphs: these bound what is read.
constexpr size_t most_header_bytes = 4096, most_glyphs = 65536;

struct GzClose {
    void operator()(gzFile f) const { gzclose(f); }
};
using Gz = std::unique_ptr<gzFile_s, GzClose>;

std::string kind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// A font is a regular file: anything else (a FIFO, a device, a folder) is refused before a
// byte is read, and opening it cannot wait for a writer.
Gz open_font(const std::string& file)
{
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot read the console font " + visible(file) + ": " + errno_text(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        throw fault(file, std::string("cannot be read: ") + errno_text(e));
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        throw fault(file, "is " + kind(st.st_mode) + ", not a regular file");
    }
    gzFile f = gzdopen(fd, "rb");
    if (!f) {
        close(fd);
        throw fault(file, "cannot be read: out of memory");
    }
    return Gz(f);
}

// Appends the next `n` bytes of the file, uncompressed where it is gzip (zlib reads a plain
// file as it is), to `d`: fewer only where the file ends, never more.
void read_more(gzFile f, const std::string& file, std::vector<uint8_t>& d, size_t n)
{
    size_t at = d.size(), got = 0;
    d.resize(at + n);
    int r = 1;
    while (got < n && (r = gzread(f, d.data() + at + got, unsigned(std::min(n - got, size_t(1) << 16)))) > 0)
        got += size_t(r);
    d.resize(at + got);
    int error = Z_OK;
    const char* why = gzerror(f, &error);
    if (error == Z_BUF_ERROR)
        throw fault(file, "is cut short (its compressed data ends early)");
    if (r < 0 || error != Z_OK)
        throw fault(file, std::string("cannot be read: ") + (error == Z_ERRNO ? errno_text(errno) : why));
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

// Only what the header says is read: the glyphs, and a table of bounded size after them.
Font::Font(const std::string& file)
{
    Gz f = open_font(file);
    std::vector<uint8_t> d;
    read_more(f.get(), file, d, 32);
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
        if (u32(d, 20) != height * ((width + 7) / 8) || header < 32 || header > most_header_bytes)
            throw fault(file, "is not a PSF font (its header does not add up)");
    }
    if (width != 8 || height != 16)
        throw fault(file, "has glyphs of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; the console needs 8 x 16");
    if (count == 0 || count > most_glyphs)
        throw fault(file, "has " + std::to_string(count) + " glyphs");
    bool has_table = psf1 ? d[2] & 2 : u32(d, 12) & 1;
    size_t end = header + count * glyph_bytes;
    read_more(f.get(), file, d, end - d.size() + (has_table ? most_table_bytes : 0));
    if (d.size() < end)
        throw fault(file, "is cut short (" + std::to_string(count) + " glyphs need " +
                              std::to_string(header + count * glyph_bytes) + " bytes, it has " +
                              std::to_string(d.size()) + ")");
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
    // Read on the main thread before the window starts any other, and nothing sets it.
    if (const char* f = std::getenv("QUOREN_FONT"))  // NOLINT(concurrency-mt-unsafe)
        return f;
    for (const char* f : {"/usr/share/consolefonts/Lat15-VGA16.psf.gz", "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
                          "/usr/share/consolefonts/default8x16.psf.gz"})
        if (std::filesystem::exists(f))
            return f;
    throw std::runtime_error("no 8 x 16 console font found: install Debian's console-setup-linux or set QUOREN_FONT");
}

}
