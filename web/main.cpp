// SPDX-License-Identifier: MIT
// The web page's entry: boots the emulated PC with the canvas as its screen and runs the
// demo; however it ends, the page's text console comes back.
#include "canvas_screen.h"
#include "frame_clock.h"
#include "machine/machine.h"

#include <emscripten.h>
#include <optional>

EM_JS(void, page_done, (), { quoren.done(); });
// ?rate=display: -1; ?rate=N: N hertz, 1 to 1000; otherwise 0, the VGA's rate.
EM_JS(int, page_rate, (), {
    if (quoren.rate == 'display')
        return -1;
    const n = Number(quoren.rate);
    return Number.isInteger(n) && n >= 1 && n <= 1000 ? n : 0;
});

int main()
{
    web::CanvasScreen screen;
    try {
        int rate = page_rate();
        std::optional<web::FrameClock> frames;
        host::Clock clock = host::Clock::real(rate > 0 ? host::Rate::hz(rate) : host::Rate::vga());
        if (rate < 0) {
            int refresh = web::FrameClock::measured_refresh();
            frames.emplace(refresh);
            screen.on_frames();
            clock = host::Clock::real(host::Rate::dividing(refresh), &*frames);
        }
        host::Machine machine(clock, screen);
        machine.run();
    } catch (const host::Exit&) {
        // Ctrl+C: the demo ends at once.
    }
    screen.mode(host::Mode::text);
    page_done();
    return 0;
}
