// The window screen: the picture in a desktop window (SDL2), sharp, at 4:3, presented when
// the machine hands over a changed frame and never waiting for a vsync. The banner and the
// first key stay in the terminal the demo was started from; started with no terminal, the
// window shows the text console itself.
#pragma once

#include "console.h"
#include "machine/screen.h"
#include "machine/step_stats.h"
#include "picture/box.h"
#include "picture/scaler.h"
#include "sdl.h"

#include <optional>
#include <string>
#include <vector>

namespace host::window {

struct WindowOptions {
    bool fullscreen = false;
    bool integer = false;
    std::string renderer = "auto";  // "auto", "software", or an SDL render driver's name
};

class WindowScreen : public Screen {
public:
    // `console` (the terminal the demo was started from) shows the text mode and gives its
    // keys while there is one; with none, the window opens at once on a text console of its
    // own. Throws SdlError if no window can be opened.
    WindowScreen(WindowOptions options, Screen* console, StepStats& stats);

    void print(std::string_view text) override;
    void mode(Mode m) override;
    void show(const Vga& vga, Change changed, Dots t) override;
    void poll(Keyboard& keys) override;
    void idle(Time until) override;

    SDL_Renderer* renderer() const { return renderer_.get(); }

private:
    void open();
    // Draws the picture (or the console) from what was last shown, and presents it.
    void redraw();
    void events(Keyboard& keys);

    WindowOptions options_;
    Screen* console_screen_;
    SdlVideo video_;
    Window window_;
    Renderer renderer_;
    Texture box_;  // the scaled picture, drawn 1:1 into the box
    SDL_Rect box_rect_{};
    bool box_graphics_ = false;
    picture::Scaler scaler_;
    bool graphics_ = false;
    std::optional<Font> font_;
    Console text_;
    std::vector<uint32_t> frame_;    // the last frame shown, as 0xFFRRGGBB pixels
    std::vector<uint32_t> console_;  // the text console, as pixels
    StepStats& stats_;
};

}
