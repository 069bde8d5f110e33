// SPDX-License-Identifier: MIT
// The picture on native Wayland with no renderer and no OpenGL: scaled from the colour
// indices straight into shared-memory buffers attached to the window's own surface, as the
// window's surface is on X11. SDL keeps the window (its shell surface, scale, events); the
// buffers are this program's. A buffer the compositor still holds is never written: with
// none free, a frame waits for the next step. Only the box is damaged at a step. A frame the
// compositor has not shown within a quarter of a second (its frame callback unanswered) means
// nobody sees the window: on a hidden workspace, minimised, or unmapped.
#pragma once

#include "backend.h"
#include "picture/box.h"
#include "picture/indexed_scaler.h"
#include "sdl.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

struct wl_display;
struct wl_surface;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_buffer;
struct wl_callback;

namespace host::window {

class WaylandShmBackend : public Backend {
public:
    // Throws SdlError where the window is not on Wayland or the compositor offers no shared memory.
    WaylandShmBackend(SDL_Window* window, bool integer);
    ~WaylandShmBackend() override;
    WaylandShmBackend(const WaylandShmBackend&) = delete;
    WaylandShmBackend& operator=(const WaylandShmBackend&) = delete;

    void draw(const Picture& picture, bool fresh) override;
    void resized() override { relayout_ = true; }
    void exposed() override;
    void abandon() override { abandoned_ = true; }
    bool shown() override;

    // Called by libwayland.
    void bound(wl_registry* registry, uint32_t name, const char* interface);
    void released(wl_buffer* buffer);
    void framed();

private:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        uint32_t* pixels = nullptr;
        bool busy = false;      // the compositor holds it
        bool laid_out = false;  // its black margin and box are those of the current layout
    };

    void make_buffers(int w, int h);
    void free_buffers();
    Buffer* free_buffer();
    void present(Buffer& b, const SDL_Rect& damage);

    SDL_Window* window_;
    bool integer_;
    bool relayout_ = true, abandoned_ = false;
    wl_display* display_ = nullptr;
    wl_surface* surface_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    std::array<Buffer, 3> buffers_{};
    void* memory_ = nullptr;
    size_t bytes_ = 0;
    int w_ = 0, h_ = 0;
    int source_w_ = 0, source_h_ = 0;
    Buffer* last_ = nullptr;        // the buffer last attached
    wl_callback* frame_ = nullptr;  // asked for with a commit, not yet answered
    std::chrono::steady_clock::time_point frame_asked_{};
    SDL_Rect box_{};
    std::vector<uint32_t> staging_;  // the whole scaled picture, when the box is cut from it
    picture::IndexedScaler scaler_;
};

}
