// SPDX-License-Identifier: MIT
// The window screen: the picture in a desktop window (SDL2), sharp, at 4:3, drawn when the
// machine hands over a changed frame. Where OpenGL runs on a GPU a palette shader draws it;
// elsewhere it is scaled from the colour indices into the window's own surface. The banner
// and the first key stay in the terminal the demo was started from; started with no
// terminal, the window shows the text console itself. Given an X window to draw in (a screen
// saver's, the root window), it draws there in software, shows no text, answers the demo's
// waits before the cycling itself and takes no keys: the cycling goes on until a signal ends it.
//
// How a frame travels: the machine calls show() when the demo has changed the DAC or video
// memory; the screen keeps the 64,000 indices (only when video memory changed) and the DAC in
// 8 bits, and hands them to its backend, unless nobody can see the window (then the frame is
// drawn on return) or drawing runs slower than the picture is painted (then the latest is
// drawn at the demo's next wait). The surface backend scales the indices into the window's own
// pixels and updates it; the renderer backend does the same into a streaming texture; the
// OpenGL backend leaves the indices and the palette for its present thread, which uploads them
// as textures and draws them with its shader at the display's next refresh.
#pragma once

#include "backend.h"
#include "console.h"
#include "display.h"
#include "display_watch.h"
#include "event_source.h"
#include "given_window.h"
#include "machine/screen.h"
#include "sdl.h"
#include "stats/step_stats.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::window {

struct WindowOptions {
    bool fullscreen = false;
    bool integer = false;
    // "auto", "software" (the window's surface), "opengl" (the palette shader), or the name
    // of another of SDL's renderers.
    std::string renderer = "auto";
    // An X window to draw in instead of one of quoren's own (a screen saver's, the root
    // window): id 0 is the root window; `what` names it for messages.
    struct Given {
        unsigned long id = 0;
        std::string what;
    };
    std::optional<Given> given;
    // Where set, a window that cannot open once the banner is out is not an error: this is
    // told why, and the terminal shows the demo instead.
    std::function<void(const std::string& why)> fall_back;
};

// The names `renderer` may take here: auto, software, opengl and SDL's other renderers.
std::vector<std::string> renderer_names();

class WindowScreen : public Screen {
public:
    // `console` (the terminal the demo was started from) shows the text mode and gives its
    // keys while there is one, and the window opens when the demo first waits, after the
    // banner; with none, the window opens at once on a text console of its own. Throws
    // SdlError if no window can be opened (but see `fall_back`).
    WindowScreen(WindowOptions options, Screen* console, StepStats& stats);
    ~WindowScreen() override;

    void print(std::string_view text) override;
    void mode(Mode m) override;
    void show(const Vga& vga, Change changed, Dots t) override;
    void poll(Keyboard& keys) override;
    void idle(Time until, int also) override;
    // Whether anyone can see the window: neither minimised, hidden nor fully covered.
    bool seen() const override;

    SDL_Window* window() const { return window_.get(); }
    // The refresh rate of the display the window is on, in hertz; 0 where it tells none.
    // Opens the window if it is not open yet.
    int refresh_rate();
    // What draws: "software", "opengl" or an SDL renderer's name.
    const std::string& renderer() const { return renderer_; }

private:
    void begin();
    // Closes the window and SDL's video, or only abandons them where the window is gone.
    void close();
    void start();
    void start_once();
    void open();
    void make_window(bool gl);
    std::unique_ptr<Backend> make_backend();
    // Draws the picture (or the console) from what was last shown.
    void redraw();
    void events(Keyboard& keys);
    // Throws once the window or the display is gone.
    void check() const;
    void note_sight();

    WindowOptions options_;
    Screen* console_screen_;
    std::string renderer_;
    std::optional<GivenWindow> given_;  // given back last, once SDL has let go of it
    DisplayWatch watch_;
    std::optional<EventSource> events_;
    std::optional<SdlVideo> video_;
    bool on_console_ = false;  // the window could not open: the console shows everything
    Window window_;
    std::unique_ptr<Backend> backend_;
    bool graphics_ = false;
    bool cycling_ = false;  // a given window's: the waits before the cycling were answered
    bool fresh_ = true;     // the indices changed since they were last drawn
    bool unshown_ = false;  // a frame was left out (the picture being painted, or nobody saw it)
    Time next_painted_{};   // no painted frame is drawn before this
    SDL_Rect windowed_{};   // the window's place and size out of fullscreen
    std::optional<Font> font_;
    Console text_;
    std::vector<uint8_t> frame_;    // the last frame shown, as colour indices
    Colours8 colours_{};            // and its colours
    std::vector<uint8_t> console_;  // the text console, as indices of console_colours
    StepStats& stats_;
};

}
