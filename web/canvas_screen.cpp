// SPDX-License-Identifier: MIT
#include "canvas_screen.h"

#include "frame_clock.h"
#include "keys/dom_keys.h"

#include <cmath>
#include <emscripten.h>
#include <emscripten/html5.h>

namespace web {

namespace {

// The page's side: its console, its canvas and its record of the palette steps.
EM_JS(void, page_print, (const char* text), { quoren.print(UTF8ToString(text)); });
EM_JS(void, page_mode, (int graphics), { quoren.mode(graphics); });
EM_JS(void, page_picture, (const uint8_t* indices), { quoren.picture(HEAPU8.subarray(indices, indices + 64000)); });
EM_JS(void, page_palette, (const uint8_t* rgba), { quoren.palette(HEAPU8.subarray(rgba, rgba + 1024)); });
EM_JS(void, page_step, (double dots), { quoren.step(dots); });

EM_BOOL on_key(int, const EmscriptenKeyboardEvent* e, void* screen)
{
    auto* s = static_cast<CanvasScreen*>(screen);
    std::string key = e->key;
    if (e->ctrlKey && (key == "c" || key == "C")) {
        s->interrupt();
        return EM_TRUE;
    }
    std::string chars = host::keys::from_dom(key, e->ctrlKey, e->altKey);
    s->key(chars);
    return !chars.empty();  // the demo's keys, F-keys too, are not the browser's
}

EM_BOOL on_tap(void* screen)
{
    static_cast<CanvasScreen*>(screen)->key("\r");
    return EM_TRUE;
}

EM_BOOL on_mouse(int, const EmscriptenMouseEvent*, void* screen) { return on_tap(screen); }
EM_BOOL on_touch(int, const EmscriptenTouchEvent*, void* screen) { return on_tap(screen); }

}

// A tap anywhere on the page is a key, the bars around the picture too; the page's own
// controls keep theirs from reaching the document.
CanvasScreen::CanvasScreen()
{
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, on_key);
    emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, on_mouse);
    emscripten_set_touchstart_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, on_touch);
}

CanvasScreen::~CanvasScreen()
{
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, nullptr);
    emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, nullptr);
    emscripten_set_touchstart_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, nullptr);
}

void CanvasScreen::print(std::string_view text) { page_print(std::string(text).c_str()); }

void CanvasScreen::mode(host::Mode m) { page_mode(m == host::Mode::graphics); }

// The page gets the indices when they change and the 1 KB palette at every frame; it makes
// the pixels itself (in a shader where it can).
void CanvasScreen::show(const host::Vga& vga, host::Change changed, host::Dots t)
{
    if (changed.vram || !shown_) {
        page_picture(vga.vram.data());
        shown_ = true;
    }
    host::Colours8 colours = host::colours8(vga.dac);
    // Bytes red, green, blue, alpha, as the canvas and textures take them.
    for (int i = 0; i < host::dac_entries; i++) {
        host::Colour8 c = colours[size_t(i)];
        palette_[size_t(i)] = {c.r, c.g, c.b, 0xff};
    }
    page_palette(palette_[0].data());
    if (changed.step())
        page_step(double(t));
}

void CanvasScreen::poll(host::Keyboard& keys)
{
    if (interrupted_)
        throw host::Exit{130};
    keys.push(typed_);
    typed_.clear();
}

// The browser runs its events (the page's keys among them) while the demo sleeps.
void CanvasScreen::idle(Time until, int)
{
    if (frames_) {
        FrameClock::next_frame();
        return;
    }
    double ms = std::chrono::duration<double, std::milli>(until - host::Clock::Real::now()).count();
    emscripten_sleep(unsigned(std::ceil(std::max(ms, 0.0))));
}

}
