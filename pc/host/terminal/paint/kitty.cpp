// SPDX-License-Identifier: MIT
#include "kitty.h"

#include "picture/nearest.h"

#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace host::term {

namespace {

// Builds an indexed PNG in two parts, so that a palette change costs little, and wraps it in
// kitty's escapes. pixels() compresses the enlarged frame into the tail and cuts its base64 into
// ready-made chunks. write() makes a fresh head with the palette, sends it as the first chunk and
// appends the stored ones, so pixels() must have run before it. png() joins the same two parts
// without the escapes.
constexpr size_t chunk = 4096;  // the protocol's largest payload an escape

// PNG stores its numbers with the highest byte first: 813 goes out as 00 00 03 2D.
void be32(std::string& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out += char(v >> s & 255);
}

void png_chunk(std::string& out, const char* type, std::string_view data)
{
    // The length counts the data alone, while the checksum below covers the type and the data.
    be32(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + std::string(data);
    out += body;
    be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}

std::string base64(std::string_view bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t comes first, as a negative char would otherwise spread its sign over
        // the upper bits.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= uint8_t(bytes[i + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        // A last group of one byte ends in two equals signs, a group of two bytes in one.
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

void KittyImage::pixels(const uint8_t* vram, int width, int height)
{
    width_ = width;
    height_ = height;
    NearestRows rows(width, height);
    std::string raw;
    // The extra byte in each row is the filter type that PNG puts before the pixels.
    raw.reserve(size_t(width + 1) * size_t(height));
    for (int y = 0; y < height; y++) {
        raw += '\0';  // no filter: the rows repeat, which the compressor finds by itself
        const uint8_t* r = rows.row(vram, y);
        raw.append(reinterpret_cast<const char*>(r), size_t(width));
    }
    // compress2 takes the buffer's size here and leaves the packed length in it, which may be far
    // less than packed.size().
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<Bytef> packed(size);
    if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9) != Z_OK)
        throw std::runtime_error("cannot compress the picture for the terminal");
    tail_.clear();
    png_chunk(tail_, "IDAT", std::string_view(reinterpret_cast<const char*>(packed.data()), size));
    png_chunk(tail_, "IEND", {});
    // The head is 813 bytes, a whole number of base64 groups, so the tail's base64 never changes.
    std::string text = base64(tail_);
    escapes_.clear();
    for (size_t at = 0; at < text.size(); at += chunk) {
        // The test is >= so that text of exactly 8192 characters ends with its second chunk marked
        // last, not with an unfinished transfer. 4096 is a multiple of 4, so no base64 group is
        // split.
        bool last = at + chunk >= text.size();
        escapes_ += last ? "\x1b_Gm=0;" : "\x1b_Gm=1;";
        escapes_ += std::string_view(text).substr(at, chunk);
        escapes_ += "\x1b\\";
    }
}

// The signature, the header and the palette.
std::string KittyImage::head(const Dac& dac) const
{
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    be32(ihdr, uint32_t(width_));
    be32(ihdr, uint32_t(height_));
    ihdr += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, indexed, deflate, no filter, not interlaced
    png_chunk(out, "IHDR", ihdr);
    std::string plte;
    for (Colour6 c : dac) {
        Colour8 e = to8(c);
        plte += char(e.r);
        plte += char(e.g);
        plte += char(e.b);
    }
    png_chunk(out, "PLTE", plte);
    return out;
}

std::string KittyImage::png(const Dac& dac) const { return head(dac) + tail_; }

void KittyImage::write(const Dac& dac, int id, std::string& out) const
{
    // q=2: no answers; C=1: the cursor stays; the same id and placement replace the last frame.
    out += "\x1b_Ga=T,f=100,q=2,C=1,i=" + std::to_string(id) + ",p=1,m=1;";
    // The head's 813 bytes make 1084 characters, well within one chunk. Its m=1 promises more,
    // which the stored escapes supply and close with m=0.
    out += base64(head(dac));
    out += "\x1b\\";
    out += escapes_;
}

// An empty payload with m=0 ends the transfer without adding data.
std::string kitty_last_chunk() { return "\x1b_Gq=2,m=0;\x1b\\"; }

std::string kitty_delete(int id) { return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(id) + "\x1b\\"; }

}
