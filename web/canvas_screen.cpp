#include "canvas_screen.h"

#include "keys/dom_keys.h"

#include <cmath>
#include <emscripten.h>
#include <emscripten/html5.h>

namespace web {

namespace {

// The page's side: its console, its canvas and its record of the palette steps.
EM_JS(void, page_print, (const char* text), { quoren.print(UTF8ToString(text)); });
EM_JS(void, page_mode, (int graphics), { quoren.mode(graphics); });
EM_JS(void, page_frame, (const uint8_t* rgba), { quoren.frame(HEAPU8.subarray(rgba, rgba + 256000)); });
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

constexpr const char* surfaces[] = {"#screen", "#console"};

}

CanvasScreen::CanvasScreen()
{
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, on_key);
    for (const char* s : surfaces) {
        emscripten_set_mousedown_callback(s, this, true, on_mouse);
        emscripten_set_touchstart_callback(s, this, true, on_touch);
    }
}

CanvasScreen::~CanvasScreen()
{
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, nullptr);
    for (const char* s : surfaces) {
        emscripten_set_mousedown_callback(s, nullptr, true, nullptr);
        emscripten_set_touchstart_callback(s, nullptr, true, nullptr);
    }
}

void CanvasScreen::print(std::string_view text) { page_print(std::string(text).c_str()); }

void CanvasScreen::mode(host::Mode m) { page_mode(m == host::Mode::graphics); }

void CanvasScreen::show(const host::Vga& vga, host::Change changed, host::Dots t)
{
    host::Colours8 colours = host::colours8(vga.dac);
    uint32_t table[host::dac_entries];
    // Canvas pixels are bytes red, green, blue, alpha.
    for (int i = 0; i < host::dac_entries; i++) {
        host::Colour8 c = colours[size_t(i)];
        table[i] = 0xff000000u | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
    }
    for (int i = 0; i < host::pixels; i++)
        rgba_[size_t(i)] = table[vga.vram[size_t(i)]];
    page_frame(reinterpret_cast<const uint8_t*>(rgba_.data()));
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
void CanvasScreen::idle(Time until)
{
    double ms = std::chrono::duration<double, std::milli>(until - host::Clock::Real::now()).count();
    emscripten_sleep(unsigned(std::ceil(std::max(ms, 0.0))));
}

}
