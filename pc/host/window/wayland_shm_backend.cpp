// SPDX-License-Identifier: MIT
#include "wayland_shm_backend.h"

#include "text/errno_text.h"

#include <SDL_syswm.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace host::window {

namespace {

// Scales the picture into one of three shared-memory buffers and commits it to the window's
// Wayland surface. draw remakes the buffers when the window's size changes, lays the picture out,
// takes a buffer that is not busy, fills it and hands it to present, which marks it busy until the
// compositor's release event. Events for these objects arrive on a queue of their own, so the
// listeners run only inside the calls here that dispatch it. The frame callback asked for in
// present lets shown judge whether anybody sees the window.
constexpr picture::PixelFormat xrgb{16, 8, 0, 0};  // WL_SHM_FORMAT_XRGB8888, in memory as B G R X

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    static_cast<WaylandShmBackend*>(data)->bound(registry, name, interface);
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

void on_release(void* data, wl_buffer* buffer) { static_cast<WaylandShmBackend*>(data)->released(buffer); }

const wl_buffer_listener buffer_listener{on_release};

void on_frame(void* data, wl_callback*, uint32_t) { static_cast<WaylandShmBackend*>(data)->framed(); }

const wl_callback_listener frame_listener{on_frame};

using namespace std::chrono_literals;
constexpr auto unanswered = 250ms;  // a frame not shown for this long is seen by nobody

}

WaylandShmBackend::WaylandShmBackend(SDL_Window* window, bool integer) : window_(window), integer_(integer)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        throw SdlError(SdlError::Plain{}, "the window is not on Wayland");
    display_ = info.info.wl.display;
    surface_ = info.info.wl.surface;
    // Its own queue: SDL's event pump reads the connection, and what comes for these objects
    // waits there for this backend.
    queue_ = wl_display_create_queue(display_);
    // New objects inherit the queue of the proxy they are made from. Through the wrapper the
    // registry starts out on queue_, and so do wl_shm and the buffers, with no moment when SDL's
    // dispatching could take their events; SDL's own display proxy keeps its queue.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    registry_ = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    wl_registry_add_listener(registry_, &registry_listener, this);
    // The globals are announced during this wait, so bound has run by the time shm_ is tested.
    wl_display_roundtrip_queue(display_, queue_);
    if (!shm_) {
        wl_registry_destroy(registry_);
        wl_event_queue_destroy(queue_);
        throw SdlError(SdlError::Plain{}, "the Wayland compositor offers no shared memory (wl_shm)");
    }
}

WaylandShmBackend::~WaylandShmBackend()
{
    // After abandon the connection may be gone, so none of its objects is touched.
    if (abandoned_)
        return;
    free_buffers();
    if (frame_)
        wl_callback_destroy(frame_);
    wl_shm_destroy(shm_);
    wl_registry_destroy(registry_);
    wl_display_flush(display_);
    // The queue goes last, after the proxies that were attached to it.
    wl_event_queue_destroy(queue_);
}

void WaylandShmBackend::bound(wl_registry* registry, uint32_t name, const char* interface)
{
    if (!std::strcmp(interface, wl_shm_interface.name))
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void WaylandShmBackend::released(wl_buffer* buffer)
{
    for (Buffer& b : buffers_)
        if (b.buffer == buffer)
            b.busy = false;
}

void WaylandShmBackend::framed()
{
    // A frame callback fires once. Clearing frame_ lets the next present ask for another.
    wl_callback_destroy(frame_);
    frame_ = nullptr;
}

// Waiting events are dispatched first, so an answer that has already arrived clears frame_ before
// its age is looked at. With nothing asked for, the window counts as shown; a request still open
// counts as shown at 249 ms and not at 250.
bool WaylandShmBackend::shown()
{
    wl_display_dispatch_queue_pending(display_, queue_);
    return !frame_ || std::chrono::steady_clock::now() - frame_asked_ < unanswered;
}

void WaylandShmBackend::make_buffers(int w, int h)
{
    free_buffers();
    // Four bytes a pixel, with the buffers one after another in a single mapping: at 640 by 480
    // one is 1,228,800 bytes, bytes_ is 3,686,400, and the buffers start at 0, 1,228,800 and
    // 2,457,600.
    size_t one = size_t(w) * size_t(h) * 4;
    bytes_ = one * buffers_.size();
    int fd = memfd_create("quoren-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes_)) != 0 ||
        (memory_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED) {
        // MAP_FAILED is not null, and free_buffers would otherwise try to unmap it.
        memory_ = nullptr;
        if (fd >= 0)
            close(fd);
        throw SdlError(SdlError::Plain{}, "cannot make the window's shared memory of " + std::to_string(bytes_) +
                                              " bytes: " + errno_text(errno));
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int32_t(bytes_));
    for (size_t i = 0; i < buffers_.size(); i++) {
        Buffer& b = buffers_[i];
        b.buffer = wl_shm_pool_create_buffer(pool, int32_t(one * i), w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &buffer_listener, this);
        b.pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory_) + one * i);
        b.busy = b.laid_out = false;
    }
    // The buffers keep the pool's memory alive on the compositor's side, and the mapping here
    // outlives the descriptor, so both can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    w_ = w;
    h_ = h;
}

void WaylandShmBackend::free_buffers()
{
    for (Buffer& b : buffers_) {
        if (b.buffer)
            wl_buffer_destroy(b.buffer);
        b = {};
    }
    if (memory_)
        munmap(memory_, bytes_);
    memory_ = nullptr;
    // It pointed at an entry of buffers_ that no longer has a wl_buffer, which exposed must not
    // attach.
    last_ = nullptr;
}

WaylandShmBackend::Buffer* WaylandShmBackend::free_buffer()
{
    // This handles only events already read from the connection and never waits, so a release
    // still on its way leaves its buffer busy until a later call.
    wl_display_dispatch_queue_pending(display_, queue_);
    for (Buffer& b : buffers_)
        if (!b.busy)
            return &b;
    return nullptr;
}

void WaylandShmBackend::present(Buffer& b, const SDL_Rect& damage)
{
    wl_surface_attach(surface_, b.buffer, 0, 0);
    wl_surface_damage_buffer(surface_, damage.x, damage.y, damage.w, damage.h);
    // One request at most is open. Asking again at each commit would restart frame_asked_, and the
    // wait would never seem long.
    if (!frame_) {
        frame_ = wl_surface_frame(surface_);
        // The callback is made from SDL's surface and so starts on that surface's queue. It cannot
        // be answered before the commit below, so moving it here loses nothing.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(frame_), queue_);
        wl_callback_add_listener(frame_, &frame_listener, this);
        frame_asked_ = std::chrono::steady_clock::now();
    }
    wl_surface_commit(surface_);
    wl_display_flush(display_);
    b.busy = true;
    last_ = &b;
}

void WaylandShmBackend::draw(const Picture& picture, bool fresh)
{
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    if (relayout_ || w != w_ || h != h_ || picture.w != source_w_ || picture.h != source_h_) {
        // A new picture size alone keeps the buffers and only marks them for clearing.
        if (w != w_ || h != h_)
            make_buffers(w, h);
        picture::Box fitted = picture::fit(w, h, integer_, picture.w, picture.h);
        SDL_Rect want{fitted.rect.x, fitted.rect.y, fitted.rect.w, fitted.rect.h}, all{0, 0, w, h};
        SDL_IntersectRect(&want, &all, &box_);
        scaler_.layout(picture.w, picture.h, fitted.rect.w, fitted.rect.h, fitted.factor);
        for (Buffer& b : buffers_)
            b.laid_out = false;
        source_w_ = picture.w;
        source_h_ = picture.h;
        relayout_ = false;
        fresh = true;
    }
    // The scaler gets the indices before a buffer is sought, so when none is free a later draw
    // still shows them, even if it is not fresh.
    if (fresh)
        scaler_.picture(picture.indices);
    Buffer* b = free_buffer();
    if (!b)
        return;
    SDL_Rect damage = box_;
    // Each buffer is blackened on its first use after a layout, and then all of it is damaged;
    // later uses change only the box.
    if (!b->laid_out) {
        std::memset(b->pixels, 0, size_t(w_) * size_t(h_) * 4);
        b->laid_out = true;
        damage = {0, 0, w_, h_};
    }
    if (box_.w > 0 && box_.h > 0) {
        // A box larger than the window (an integer factor in a small window) is cut to it.
        int skip_x = box_.x - (w_ - scaler_.width()) / 2, skip_y = box_.y - (h_ - scaler_.height()) / 2;
        // A scaled width of 640 in a window of 600 gives skip_x = 0 - (-20) = 20, so the first 20
        // columns are left out by way of staging_.
        if (skip_x == 0 && skip_y == 0)
            scaler_.scale(*picture.colours, b->pixels + size_t(box_.y) * size_t(w_) + size_t(box_.x), w_, xrgb);
        else {
            staging_.resize(size_t(scaler_.width()) * size_t(scaler_.height()));
            scaler_.scale(*picture.colours, staging_.data(), scaler_.width(), xrgb);
            // Copied row by row, because staging_ has rows of the scaled width and the buffer rows
            // of the window's.
            for (int y = 0; y < box_.h; y++)
                std::memcpy(b->pixels + size_t(box_.y + y) * size_t(w_) + size_t(box_.x),
                            staging_.data() + size_t(skip_y + y) * size_t(scaler_.width()) + size_t(skip_x),
                            size_t(box_.w) * 4);
        }
    }
    present(*b, damage);
}

void WaylandShmBackend::exposed()
{
    // The compositor keeps what was last attached; a surface mapped anew needs it again.
    if (last_) {
        wl_surface_attach(surface_, last_->buffer, 0, 0);
        wl_surface_damage_buffer(surface_, 0, 0, w_, h_);
        wl_surface_commit(surface_);
        wl_display_flush(display_);
    }
}

}
