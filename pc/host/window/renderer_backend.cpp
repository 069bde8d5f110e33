// SPDX-License-Identifier: MIT
#include "renderer_backend.h"

#include "picture/box.h"

namespace host::window {

namespace {

// Scales the indexed picture on the CPU into a streaming texture of the box's exact size, then
// lets an SDL renderer copy it to the window. The constructor settles the pixel format; draw lays
// out again when the window or picture size changed, fills the texture and presents it through
// exposed, which can also show the last texture again.
int driver_index(const std::string& name)
{
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && name == info.name)
            return i;
    }
    return -1;
}

}

RendererBackend::RendererBackend(SDL_Window* window, bool integer, const std::string& driver) : integer_(integer)
{
    renderer_.reset(SDL_CreateRenderer(window, driver.empty() ? -1 : driver_index(driver), 0));
    if (!renderer_)
        throw SdlError("cannot draw in the window with " +
                       (driver.empty() ? "any of SDL's renderers" : "SDL's " + driver + " renderer"));
    // The first 32-bit format with 8-bit components that the renderer takes is its own.
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_.get(), &info) == 0)
        for (Uint32 i = 0; i < info.num_texture_formats; i++) {
            Uint32 f = info.texture_formats[i];
            if (f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_ABGR8888 || f == SDL_PIXELFORMAT_RGB888 ||
                f == SDL_PIXELFORMAT_BGR888) {
                texture_format_ = f;
                break;
            }
        }
    SDL_PixelFormat* f = SDL_AllocFormat(texture_format_);
    // The scaler builds pixels from these: ARGB8888 gives shifts 16, 8 and 0 and alpha mask
    // 0xff000000; a format without alpha gives mask 0.
    format_ = {f->Rshift, f->Gshift, f->Bshift, f->Amask};
    SDL_FreeFormat(f);
}

void RendererBackend::lay_out(const Picture& picture)
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    picture::Box fitted = picture::fit(w, h, integer_, picture.w, picture.h);
    box_rect_ = {fitted.rect.x, fitted.rect.y, fitted.rect.w, fitted.rect.h};
    box_.reset(
        SDL_CreateTexture(renderer_.get(), texture_format_, SDL_TEXTUREACCESS_STREAMING, box_rect_.w, box_rect_.h));
    if (!box_)
        throw SdlError("cannot make a texture of " + std::to_string(box_rect_.w) + " x " + std::to_string(box_rect_.h));
    scaler_.layout(picture.w, picture.h, box_rect_.w, box_rect_.h, fitted.factor);
    source_w_ = picture.w;
    source_h_ = picture.h;
}

void RendererBackend::draw(const Picture& picture, bool fresh)
{
    bool relayout = relayout_ || picture.w != source_w_ || picture.h != source_h_;
    if (relayout)
        lay_out(picture);
    // A new layout needs the indices handed over again, even when the picture itself has not
    // changed.
    if (relayout || fresh)
        scaler_.picture(picture.indices);
    // Cleared only after lay_out succeeded, so if it throws the next draw tries again.
    relayout_ = false;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(box_.get(), nullptr, &pixels, &pitch) != 0)
        throw SdlError("cannot draw into a texture");
    // SDL's pitch is in bytes and may exceed the row's width; the scaler takes pixels, so 1600
    // becomes 400.
    scaler_.scale(*picture.colours, static_cast<uint32_t*>(pixels), pitch / 4, format_);
    SDL_UnlockTexture(box_.get());
    exposed();
}

// A renderer's buffers hold nothing certain after a present: all of it is drawn each time.
void RendererBackend::exposed()
{
    // Nothing to show before the first draw.
    if (!box_)
        return;
    SDL_Renderer* r = renderer_.get();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, box_.get(), nullptr, &box_rect_);
    SDL_RenderPresent(r);
}

}
