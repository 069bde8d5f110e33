// SPDX-License-Identifier: MIT
#include "gif.h"

#include <gif_lib.h>

namespace host {

namespace {

int write_out(GifFileType* gif, const GifByteType* data, int size)
{
    return static_cast<FdSink*>(gif->UserData)->write(data, size_t(size)) ? size : 0;
}

}

long centiseconds(Dots t, Rate rate) { return long(scaled_seconds(t, rate, 100)); }

// giflib writes through the sink, which reports the system's reason for a failed write; the
// trailer's own write, which giflib does not check, is checked with the sink's last flush.
// The pixel aspect byte b says a pixel is (b + 15) / 64 as wide as tall: 38 for 5 / 6, a
// mode 13h pixel's shape, which only the unscaled frame has.
GifWriter::GifWriter(const std::filesystem::path& file, PictureSize size, Rate rate)
    : out_(file), sink_(out_.fd()), size_(size), rate_(rate), rows_(size.width, size.height)
{
    int error = 0;
    gif_ = EGifOpen(&sink_, write_out, &error);
    if (!gif_)
        out_.fail(GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    gif_->AspectByte = size == PictureSize{width, height} ? 38 : 0;
    check(EGifPutScreenDesc(gif_, size.width, size.height, 8, 0, nullptr));
    static unsigned char app[] = "NETSCAPE2.0";
    static unsigned char loop[] = {1, 0, 0};  // sub-block 1: repeat count 0, for ever
    check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif_, 11, app));
    check(EGifPutExtensionBlock(gif_, 3, loop));
    check(EGifPutExtensionTrailer(gif_));
}

GifWriter::~GifWriter()
{
    if (gif_)
        EGifCloseFile(gif_, nullptr);
}

// A write the system refused is reported with its reason, not giflib's guess at one.
void GifWriter::check(int result)
{
    if (sink_.error())
        out_.fail(sink_.reason());
    if (result != GIF_OK)
        out_.fail(GifErrorString(gif_->Error));
}

void GifWriter::add(const Vga& frame, Dots start)
{
    if (held_)
        put(start);
    held_ = frame;
    held_start_ = start;
}

void GifWriter::put(Dots end)
{
    const Vga& vga = *held_;
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, int(centiseconds(end, rate_) - centiseconds(held_start_, rate_)),
                             NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext));

    GifColorType colors[dac_entries];
    Colours8 c = colours8(vga.dac);
    for (int i = 0; i < dac_entries; i++)
        colors[i] = {c[size_t(i)].r, c[size_t(i)].g, c[size_t(i)].b};
    ColorMapObject* map = GifMakeMapObject(dac_entries, colors);
    if (!map)
        out_.fail("out of memory");
    int result = EGifPutImageDesc(gif_, 0, 0, size_.width, size_.height, false, map);
    GifFreeMapObject(map);
    check(result);
    for (int y = 0; y < size_.height; y++)
        check(EGifPutLine(gif_, const_cast<GifPixelType*>(rows_.row(vga.vram.data(), y)), size_.width));
    held_.reset();
}

void GifWriter::finish(Dots end)
{
    if (held_)
        put(end);
    int error = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK)
        out_.fail(GifErrorString(error));
    if (!sink_.flush())
        out_.fail(sink_.reason());
    out_.commit();
}

}
