// SPDX-License-Identifier: MIT
#include "surface_backend.h"

namespace host::window {

// Draws the indexed picture into the surface SDL keeps for the window and sends it from there. The
// constructor only checks that a surface can be had; draw asks for it anew each time, lays out
// again when the surface, its size or the picture's size differ, and passes the indices to the
// scaler. The scaled pixels then go straight into the surface or through staging_ and a conversion
// by SDL. exposed sends again what the surface already holds.
SurfaceBackend::SurfaceBackend(SDL_Window* window, bool integer) : window_(window), integer_(integer)
{
    if (!SDL_GetWindowSurface(window_))
        throw SdlError("cannot draw in the window");
}

void SurfaceBackend::lay_out(SDL_Surface* s, const Picture& picture)
{
    picture::Box fitted = picture::fit(s->w, s->h, integer_, picture.w, picture.h);
    // A box larger than the window (an integer factor in a small window) is cut to it.
    SDL_Rect want{fitted.rect.x, fitted.rect.y, fitted.rect.w, fitted.rect.h}, all{0, 0, s->w, s->h};
    SDL_IntersectRect(&want, &all, &box_);
    scaler_.layout(picture.w, picture.h, fitted.rect.w, fitted.rect.h, fitted.factor);
    const SDL_PixelFormat* f = s->format;
    // A loss of 0 means a full 8-bit component; a 16-bit 565 surface fails on its 2 bytes per
    // pixel and goes through staging_.
    direct_ = f->BytesPerPixel == 4 && !f->Rloss && !f->Gloss && !f->Bloss;
    format_ = {f->Rshift, f->Gshift, f->Bshift, f->Amask};
    staging_.resize(direct_ ? 0 : size_t(fitted.rect.w) * size_t(fitted.rect.h));
    SDL_FillRect(s, nullptr, SDL_MapRGB(f, 0, 0, 0));
    source_w_ = picture.w;
    source_h_ = picture.h;
    // Kept only to be compared in draw, never read through, since SDL may have freed it by then.
    surface_ = s;
    surface_w_ = s->w;
    surface_h_ = s->h;
}

void SurfaceBackend::draw(const Picture& picture, bool fresh)
{
    // A resized window has a new surface.
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s)
        throw SdlError("cannot draw in the window");
    bool relayout = relayout_ || s != surface_ || s->w != surface_w_ || s->h != surface_h_ || picture.w != source_w_ ||
                    picture.h != source_h_;
    if (relayout)
        lay_out(s, picture);
    // The colours are passed at every scale, so a change of palette alone does not need the
    // indices again.
    if (relayout || fresh)
        scaler_.picture(picture.indices);
    relayout_ = false;
    if (box_.w <= 0 || box_.h <= 0)
        return;
    // The scaled box starts left of or above the window when it is cut.
    int skip_x = box_.x - (s->w - scaler_.width()) / 2, skip_y = box_.y - (s->h - scaler_.height()) / 2;
    if (SDL_MUSTLOCK(s))
        SDL_LockSurface(s);
    // Writing directly needs the whole scaled picture to fit. With 320 scaled pixels in a window
    // 300 wide, box_.x is 0 and skip_x is 0 - (-10) = 10, so the picture is staged.
    if (direct_ && skip_x == 0 && skip_y == 0) {
        auto* at = static_cast<uint8_t*>(s->pixels) + box_.y * s->pitch + box_.x * 4;
        scaler_.scale(*picture.colours, reinterpret_cast<uint32_t*>(at), s->pitch / 4, format_);
    } else {
        staging_.resize(size_t(scaler_.width()) * size_t(scaler_.height()));
        scaler_.scale(*picture.colours, staging_.data(), scaler_.width());
        const uint32_t* from = staging_.data() + size_t(skip_y) * size_t(scaler_.width()) + size_t(skip_x);
        auto* at = static_cast<uint8_t*>(s->pixels) + box_.y * s->pitch + box_.x * s->format->BytesPerPixel;
        SDL_ConvertPixels(box_.w, box_.h, SDL_PIXELFORMAT_ARGB8888, from, scaler_.width() * 4, s->format->format, at,
                          s->pitch);
    }
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    // lay_out blackened the whole surface, so the margins have to be sent along with the box.
    if (relayout)
        SDL_UpdateWindowSurface(window_);
    else
        SDL_UpdateWindowSurfaceRects(window_, &box_, 1);
}

void SurfaceBackend::exposed()
{
    if (!relayout_)
        SDL_UpdateWindowSurface(window_);
}

}
