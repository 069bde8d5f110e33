// SPDX-License-Identifier: MIT
// The web page's screen: the banner in a text console on the page, the picture on a
// 320 x 200 canvas, keys from the page. Every wait yields to the browser, so the page
// never freezes while the demo runs.
//
// How a frame travels: the machine calls show() at each change; the screen passes the 64,000
// indices to the page when video memory changed, then the DAC in 8 bits as RGBA, then the
// machine time of a palette step. The page's view keeps what it is handed and draws the frame
// when the palette comes: a WebGL view looks the indices up in a palette texture, a 2D canvas
// view makes the colours on the CPU.
#pragma once

#include "machine/screen.h"

#include <array>
#include <cstdint>
#include <string>

namespace web {

class CanvasScreen : public host::Screen {
public:
    CanvasScreen();
    ~CanvasScreen() override;
    CanvasScreen(const CanvasScreen&) = delete;
    CanvasScreen& operator=(const CanvasScreen&) = delete;

    void print(std::string_view text) override;
    void mode(host::Mode m) override;
    void show(const host::Vga& vga, host::Change changed, host::Dots t) override;
    void poll(host::Keyboard& keys) override;
    void idle(Time until, int also) override;

    // Called from the page's event handlers.
    void key(const std::string& chars) { typed_ += chars; }
    void interrupt() { interrupted_ = true; }
    // The machine's time runs on the display's frames: a wait lasts until the next one.
    void on_frames() { frames_ = true; }

private:
    std::string typed_;  // characters from the page not yet in the keyboard queue
    bool interrupted_ = false;
    bool frames_ = false;
    bool shown_ = false;  // whether the page has had the indices
    std::array<std::array<uint8_t, 4>, host::dac_entries> palette_{};
};

}
