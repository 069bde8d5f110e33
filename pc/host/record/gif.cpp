#include "gif.h"

#include <cmath>
#include <gif_lib.h>

namespace host {

int frame_delay(long k, double seconds)
{
    auto at = [seconds](long n) { return std::lround(n * seconds * 100); };
    return int(at(k + 1) - at(k));
}

GifWriter::GifWriter(const std::filesystem::path& file) : out_(file)
{
    int error = 0;
    gif_ = EGifOpenFileHandle(out_.release_fd(), &error);
    if (!gif_)
        out_.fail(GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    check(EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr));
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

void GifWriter::check(int result)
{
    if (result != GIF_OK)
        out_.fail(GifErrorString(gif_->Error));
}

void GifWriter::add(const Vga& vga, int centiseconds)
{
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, centiseconds, NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext));

    GifColorType colors[256];
    for (int i = 0; i < 256; i++)
        colors[i] = {to8(vga.dac[3 * i]), to8(vga.dac[3 * i + 1]), to8(vga.dac[3 * i + 2])};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    if (!map)
        out_.fail("out of memory");
    int result = EGifPutImageDesc(gif_, 0, 0, width, height, false, map);
    GifFreeMapObject(map);
    check(result);
    check(EGifPutLine(gif_, const_cast<GifPixelType*>(vga.vram.data()), pixels));
}

void GifWriter::finish()
{
    int error = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK)
        out_.fail(GifErrorString(error));
    out_.commit();
}

}
