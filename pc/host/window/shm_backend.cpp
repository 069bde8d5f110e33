// SPDX-License-Identifier: MIT
#include "shm_backend.h"

#include "text/errno_text.h"

#include <SDL_syswm.h>
#include <X11/extensions/XShm.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace host::window {

// Xlib's and its shared-memory extension's calls, looked up in the libraries SDL has loaded.
struct ShmBackend::X {
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;

    Status (*get_attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
    GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    int (*free_gc)(Display*, GC) = nullptr;
    int (*free)(void*) = nullptr;
    int (*set_foreground)(Display*, GC, unsigned long) = nullptr;
    int (*fill_rectangle)(Display*, Drawable, GC, int, int, unsigned, unsigned) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
    Bool (*query)(Display*) = nullptr;
    XImage* (*create_image)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned, unsigned) = nullptr;
    Bool (*attach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*detach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*put)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool) = nullptr;
};

namespace {

template <typename F>
bool find(void* library, const char* name, F& f)
{
    f = library ? reinterpret_cast<F>(SDL_LoadFunction(library, name)) : nullptr;
    return f != nullptr;
}

// Shared memory is the X server's only on this machine: a display named ":N" or "unix:N".
bool local_display()
{
    const char* name = std::getenv("DISPLAY");  // NOLINT(concurrency-mt-unsafe): nothing sets the environment
    return name && (name[0] == ':' || !std::strncmp(name, "unix:", 5));
}

bool attach_failed = false;

int on_attach_error(Display*, XErrorEvent*)
{
    attach_failed = true;
    return 0;
}

}

ShmBackend::ShmBackend(SDL_Window* window, bool integer) : window_(window), x_(std::make_unique<X>()), integer_(integer)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !local_display())
        throw SdlError(SdlError::Plain{}, "the window is not on a local X display");
    X& x = *x_;
    void* xlib = SDL_LoadObject("libX11.so.6");
    void* xext = SDL_LoadObject("libXext.so.6");
    if (!find(xlib, "XGetWindowAttributes", x.get_attributes) || !find(xlib, "XCreateGC", x.create_gc) ||
        !find(xlib, "XFreeGC", x.free_gc) || !find(xlib, "XSetForeground", x.set_foreground) ||
        !find(xlib, "XFillRectangle", x.fill_rectangle) || !find(xlib, "XSync", x.sync) ||
        !find(xlib, "XSetErrorHandler", x.set_error_handler) || !find(xext, "XShmQueryExtension", x.query) ||
        !find(xext, "XShmCreateImage", x.create_image) || !find(xext, "XShmAttach", x.attach) ||
        !find(xext, "XShmDetach", x.detach) || !find(xext, "XShmPutImage", x.put) || !find(xlib, "XFree", x.free))
        throw SdlError(SdlError::Plain{}, "Xlib's shared images are not at hand");
    x.display = info.info.x11.display;
    x.window = info.info.x11.window;
    XWindowAttributes a;
    if (!x.query(x.display) || !x.get_attributes(x.display, x.window, &a))
        throw SdlError(SdlError::Plain{}, "the X display has no shared images");
    x.visual = a.visual;
    x.depth = a.depth;
    if (a.depth < 24 || x.visual->red_mask != 0xff0000 || x.visual->green_mask != 0xff00 || x.visual->blue_mask != 0xff)
        throw SdlError(SdlError::Plain{}, "the window's pixels are not 8-bit red, green and blue");
    format_ = {16, 8, 0, 0};
    x.gc = x.create_gc(x.display, x.window, 0, nullptr);
    x.set_foreground(x.display, x.gc, 0);
    // A first image shows now whether the server can share this program's memory.
    try {
        make_image(1, 1);
    } catch (const SdlError&) {
        x.free_gc(x.display, x.gc);
        throw;
    }
}

ShmBackend::~ShmBackend()
{
    if (!x_->display)
        return;
    free_image();
    if (x_->gc)
        x_->free_gc(x_->display, x_->gc);
}

// The display or the window is gone: nothing more is asked of the server, and only what lives
// on this side is given back (a shared image's destroy frees its structure alone).
void ShmBackend::abandon()
{
    X& x = *x_;
    if (x.image) {
        shmdt(x.segment.shmaddr);
        x.image->data = nullptr;
        x.image->f.destroy_image(x.image);
        x.image = nullptr;
    }
    if (x.gc)
        x.free(x.gc);
    x.gc = nullptr;
    x.display = nullptr;
}

void ShmBackend::free_image()
{
    X& x = *x_;
    if (!x.image)
        return;
    if (x.attached)
        x.detach(x.display, &x.segment);
    // The server lets go of the segment before this side unmaps it.
    x.sync(x.display, False);
    shmdt(x.segment.shmaddr);
    x.image->data = nullptr;
    x.image->f.destroy_image(x.image);
    x.image = nullptr;
    x.attached = false;
}

void ShmBackend::make_image(int w, int h)
{
    X& x = *x_;
    free_image();
    x.image =
        x.create_image(x.display, x.visual, unsigned(x.depth), ZPixmap, nullptr, &x.segment, unsigned(w), unsigned(h));
    if (!x.image || x.image->bits_per_pixel != 32 || x.image->byte_order != LSBFirst) {
        if (x.image)
            x.image->f.destroy_image(x.image);
        x.image = nullptr;
        throw SdlError(SdlError::Plain{}, "the X display has no shared image of 32-bit pixels");
    }
    x.segment.shmid = shmget(IPC_PRIVATE, size_t(x.image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    void* at = x.segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(x.segment.shmid, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        if (x.segment.shmid >= 0)
            shmctl(x.segment.shmid, IPC_RMID, nullptr);
        x.image->f.destroy_image(x.image);
        x.image = nullptr;
        throw SdlError(SdlError::Plain{}, std::string("cannot share memory with the X server: ") + errno_text(errno));
    }
    x.segment.shmaddr = x.image->data = static_cast<char*>(at);
    x.segment.readOnly = False;
    // A server that cannot reach this memory (another machine's, another namespace's) says
    // so in an error, which is caught here rather than ending the program.
    attach_failed = false;
    XErrorHandler previous = x.set_error_handler(on_attach_error);
    x.attach(x.display, &x.segment);
    x.sync(x.display, False);
    x.set_error_handler(previous);
    // Removed now, it goes once both sides have let go, however the program ends.
    shmctl(x.segment.shmid, IPC_RMID, nullptr);
    x.attached = !attach_failed;
    if (attach_failed) {
        free_image();
        throw SdlError(SdlError::Plain{}, "the X server cannot reach this program's shared memory");
    }
}

// At the window's size as SDL has it, as SDL's own surface would be: SDL may know of a new
// size (fullscreen) before the server says so, and then report none.
void ShmBackend::lay_out(const Picture& picture)
{
    SDL_GetWindowSize(window_, &window_w_, &window_h_);
    picture::Box fitted = picture::fit(window_w_, window_h_, integer_, picture.w, picture.h);
    scaler_.layout(picture.w, picture.h, fitted.rect.w, fitted.rect.h, fitted.factor);
    // A box larger than the window (an integer factor in a small window) is cut to it.
    int x0 = std::max(fitted.rect.x, 0), y0 = std::max(fitted.rect.y, 0);
    int x1 = std::min(fitted.rect.x + fitted.rect.w, window_w_),
        y1 = std::min(fitted.rect.y + fitted.rect.h, window_h_);
    box_ = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    skip_x_ = x0 - fitted.rect.x;
    skip_y_ = y0 - fitted.rect.y;
    make_image(std::max(fitted.rect.w, 1), std::max(fitted.rect.h, 1));
    source_w_ = picture.w;
    source_h_ = picture.h;
    drawn_ = false;
}

void ShmBackend::put_margins()
{
    X& x = *x_;
    auto fill = [&](int left, int top, int w, int h) {
        if (w > 0 && h > 0)
            x.fill_rectangle(x.display, x.window, x.gc, left, top, unsigned(w), unsigned(h));
    };
    fill(0, 0, window_w_, box_.y);
    fill(0, box_.y + box_.h, window_w_, window_h_ - box_.y - box_.h);
    fill(0, box_.y, box_.x, box_.h);
    fill(box_.x + box_.w, box_.y, window_w_ - box_.x - box_.w, box_.h);
}

// The whole image where it fits the window, the server's quick way; the part seen where cut.
// The server is done with the image when this returns, so the next picture may go into it.
void ShmBackend::put_box()
{
    X& x = *x_;
    if (box_.w <= 0 || box_.h <= 0)
        return;
    x.put(x.display, x.window, x.gc, x.image, skip_x_, skip_y_, box_.x, box_.y, unsigned(box_.w), unsigned(box_.h),
          False);
    x.sync(x.display, False);
}

void ShmBackend::draw(const Picture& picture, bool fresh)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    bool relayout = relayout_ || w != window_w_ || h != window_h_ || picture.w != source_w_ || picture.h != source_h_;
    if (relayout)
        lay_out(picture);
    if (relayout || fresh)
        scaler_.picture(picture.indices);
    relayout_ = false;
    scaler_.scale(*picture.colours, reinterpret_cast<uint32_t*>(x_->image->data), x_->image->bytes_per_line / 4,
                  format_);
    drawn_ = true;
    if (relayout)
        put_margins();
    put_box();
}

void ShmBackend::exposed()
{
    if (relayout_ || !drawn_)
        return;
    put_margins();
    put_box();
}

}
