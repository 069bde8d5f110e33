// SPDX-License-Identifier: MIT
// The picture drawn by OpenGL: the indices in an 8-bit texture, sent when they change; the
// palette in a 256 x 1 texture, 1 KB a frame; the sharp scaling and the colour look-up in a
// shader. A thread of the backend's own draws and presents with vsync, so that no frame
// tears and the machine never waits for the display: it only leaves the latest frame there.
#pragma once

#include "backend.h"
#include "sdl.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host::window {

struct GlProgram;

class GlBackend : public Backend {
public:
    // The window must have been made with SDL_WINDOW_OPENGL. Throws SdlError if OpenGL
    // cannot draw there.
    GlBackend(SDL_Window* window, bool integer);
    ~GlBackend() override;

    void draw(const Picture& picture, bool fresh) override;
    void resized() override { exposed(); }
    void exposed() override;
    void abandon() override { abandoned_ = true; }

private:
    // What the machine left for the present thread.
    struct Frame {
        std::vector<uint8_t> indices;
        int w = 0, h = 0;
        bool fresh = false;  // new indices
        std::array<uint8_t, 4 * dac_entries> palette{};
        bool ready = false;
    };
    void present();
    void render(const Frame& f, bool upload);

    SDL_Window* window_;
    bool integer_;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<GlProgram> gl_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Frame next_;            // guarded by mutex_
    bool pending_ = false;  // guarded by mutex_: something to present
    bool stop_ = false;     // guarded by mutex_
    bool abandoned_ = false;
    Frame shown_;  // the present thread's own
    std::thread thread_;
};

}
