// SPDX-License-Identifier: MIT
// The web page's entry: boots the emulated PC with the canvas as its screen and runs the
// demo; however it ends, the page's text console comes back.
#include "canvas_screen.h"
#include "machine/machine.h"

#include <emscripten.h>

EM_JS(void, page_done, (), { quoren.done(); });

int main()
{
    web::CanvasScreen screen;
    try {
        host::Machine machine(host::Clock::real(), screen);
        machine.run();
    } catch (const host::Exit&) {
        // Ctrl+C: the demo ends at once.
    }
    screen.mode(host::Mode::text);
    page_done();
    return 0;
}
