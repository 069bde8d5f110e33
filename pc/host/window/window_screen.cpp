// SPDX-License-Identifier: MIT
#include "window_screen.h"

#include "gl_backend.h"
#include "gl_probe.h"
#include "keymap.h"
#include "process/end_signals.h"
#include "renderer_backend.h"
#include "shm_backend.h"
#include "surface_backend.h"
#include "unmanaged.h"
#include "wayland_shm_backend.h"

#include <SDL_syswm.h>
#include <algorithm>
#include <thread>

namespace host::window {

namespace {

const Colours8 console_colours = Console::colours();

// What draws: the palette shader where OpenGL runs on a GPU, the window's surface elsewhere
// and always in a given window, whose visual was not chosen for OpenGL.
std::string choose(const WindowOptions& options)
{
    const std::string& asked = options.renderer;
    if (options.given)
        return "software";
    if (asked != "auto")
        return asked;
    if (named_display() != DisplayKind::desktop)
        return "software";
    std::string gl = opengl_renderer();
    return gl.empty() || software_renderer(gl) ? "software" : "opengl";
}

// SDL 2.26 on Wayland maps a window again with libdecor when the compositor asks for
// client-side decorations (cage does), but where that request comes while SDL_ShowWindow
// waits for the window's first configure, it unmaps the window and leaves it so: no one sees
// what is drawn in it. Such a window, with no shell surface, is shown again.
void show_window(SDL_Window* window)
{
    SDL_ShowWindow(window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND && !info.info.wl.xdg_surface) {
        SDL_HideWindow(window);
        SDL_ShowWindow(window);
    }
}

}

std::vector<std::string> renderer_names()
{
    std::vector<std::string> names{"auto", "software", "opengl"};
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::find(names.begin(), names.end(), info.name) == names.end())
            names.push_back(info.name);
    }
    return names;
}

WindowScreen::WindowScreen(WindowOptions options, Screen* console, StepStats& stats)
    : options_(std::move(options)), console_screen_(options_.given ? nullptr : console), stats_(stats)
{
    // No destructor runs for a constructor that throws (the window destroyed meanwhile): what
    // was made is closed here as the destructor closes it, nothing asked of a window that is gone.
    try {
        begin();
    } catch (...) {
        close();
        throw;
    }
}

void WindowScreen::begin()
{
    // A given window is drawn in at once, with no text.
    if (options_.given) {
        given_.emplace(options_.given->id, options_.given->what);
        start();
        return;
    }
    // The terminal shows the banner first: the window is made once the demo waits.
    if (console_screen_)
        return;
    font_.emplace(find_font());
    start();
    text_.render(*font_, console_);
    watch_.verify();
    check();
    show_window(window_.get());
    place_unmanaged(window_.get(), windowed_);
    redraw();
}

WindowScreen::~WindowScreen() { close(); }

void WindowScreen::close()
{
    watch_.closing();
    watch_.verify();
    // SDL closes a given window without waiting on it: only its lost display is abandoned.
    if (given_ ? watch_.display_lost() : watch_.window_lost()) {
        // SDL's window lives on in its own list; closing it would wait for an answer about a
        // window, or from a server, that is gone. A backend gives back what it has on a server
        // that is still there.
        if (backend_ && watch_.display_lost())
            backend_->abandon();
        backend_.reset();
        [[maybe_unused]] SDL_Window* gone = window_.release();
        if (video_)
            video_->abandon();
        if (given_)
            given_->abandon();
        return;
    }
    backend_.reset();
    window_.reset();
    watch_.settle();
}

// SDL's video on the display, the way of drawing and the window, hidden until it is shown.
void WindowScreen::start()
{
    renderer_ = choose(options_);
    video_.emplace();
    open();
}

// Once, when the window is first needed: the demo's first wait or mode change, after the
// banner, or the display's refresh rate asked for. Where the window cannot
// open and the terminal may show the demo instead, the terminal takes over from here.
void WindowScreen::start_once()
{
    if (video_ || on_console_)
        return;
    try {
        start();
    } catch (const SdlError& e) {
        if (!options_.fall_back)
            throw;
        backend_.reset();
        window_.reset();
        video_.reset();
        on_console_ = true;
        options_.fall_back(e.what());
    }
}

void WindowScreen::open()
{
    backend_ = make_backend();
    // Only now: an SDL renderer may have made the window anew, closing the first.
    watch_.watch(window_.get());
    events_.emplace(window_.get());
    fresh_ = true;
}

void WindowScreen::make_window(bool gl)
{
    window_.reset();
    if (given_) {
        // A drop target would be marked on the window (XdndAware), which is not ours to change.
        SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
        SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
        window_.reset(SDL_CreateWindowFrom(reinterpret_cast<const void*>(given_->id())));
        if (!window_)
            throw SdlError("cannot draw in " + given_->what());
        return;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) | (gl ? SDL_WINDOW_OPENGL : 0);
    window_.reset(SDL_CreateWindow("QUOREN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags));
    if (!window_)
        throw SdlError("cannot open a window");
    // Where it goes back to from fullscreen, on its display's centre.
    SDL_Rect screen{0, 0, 960, 720};
    SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_.get()), &screen);
    windowed_ = {screen.x + (screen.w - 960) / 2, screen.y + (screen.h - 720) / 2, 960, 720};
}

// The ways of drawing that `renderer_` names, tried in order: the palette shader (where it
// was chosen for the GPU, the software path stands in if it fails); the window's own surface,
// or where the window has none (Wayland) shared-memory buffers of this program's, else the
// scaled picture in a streaming texture of the renderer SDL picks; or the SDL renderer named.
std::unique_ptr<Backend> WindowScreen::make_backend()
{
    if (renderer_ == "opengl") {
        make_window(true);
        try {
            return std::make_unique<GlBackend>(window_.get(), options_.integer);
        } catch (const SdlError&) {
            if (options_.renderer != "auto")
                throw;
            renderer_ = "software";
        }
    }
    if (renderer_ == "software") {
        // SDL would otherwise put the window's surface on a texture of an OpenGL renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        make_window(false);
        try {
            return std::make_unique<ShmBackend>(window_.get(), options_.integer);
        } catch (const SdlError&) {
            // No shared image here (Wayland, a remote X display): SDL's surface puts the picture.
        }
        try {
            return std::make_unique<SurfaceBackend>(window_.get(), options_.integer);
        } catch (const SdlError& e) {
            if (given_)
                throw;
            std::string why = e.what();
            if (video_->driver() == "wayland") {
                try {
                    return std::make_unique<WaylandShmBackend>(window_.get(), options_.integer);
                } catch (const SdlError& shm) {
                    why += std::string("; ") + shm.what();
                }
            }
            try {
                return std::make_unique<RendererBackend>(window_.get(), options_.integer, "");
            } catch (const SdlError& also) {
                throw SdlError(SdlError::Plain{}, why + "; " + also.what());
            }
        }
    }
    make_window(false);
    return std::make_unique<RendererBackend>(window_.get(), options_.integer, renderer_);
}

void WindowScreen::print(std::string_view text)
{
    if (given_)
        return;
    if (console_screen_) {
        console_screen_->print(text);
        return;
    }
    text_.write(text);
    text_.render(*font_, console_);
    fresh_ = true;
    redraw();
}

void WindowScreen::mode(Mode m)
{
    start_once();
    if (on_console_) {
        console_screen_->mode(m);
        return;
    }
    if (m == Mode::graphics && !graphics_) {
        graphics_ = true;
        fresh_ = true;
        watch_.verify();
        check();
        // A given window is shown, placed and raised, or not, by its owner.
        if (!given_) {
            show_window(window_.get());
            place_unmanaged(window_.get(), windowed_);
            SDL_RaiseWindow(window_.get());
        }
        redraw();
    } else if (m == Mode::text && graphics_) {
        watch_.verify();
        check();
        graphics_ = false;
        backend_.reset();
        watch_.forget();
        events_.reset();
        window_.reset();
    }
}

void WindowScreen::redraw()
{
    if (!backend_)
        return;
    // Nothing to draw yet: no frame, or a console the terminal shows instead.
    if (graphics_ ? frame_.empty() : console_.empty())
        return;
    Picture p = graphics_ ? Picture{frame_.data(), width, height, &colours_}
                          : Picture{console_.data(), Console::width, Console::height, &console_colours};
    backend_->draw(p, fresh_);
    fresh_ = unshown_ = false;
    check();
}

void WindowScreen::show(const Vga& vga, Change changed, Dots t)
{
    if (on_console_) {
        console_screen_->show(vga, changed, t);
        return;
    }
    if (!graphics_ || !backend_)
        return;
    if (changed.vram || frame_.empty()) {
        frame_.assign(vga.vram.begin(), vga.vram.begin() + pixels);
        fresh_ = true;
    }
    colours_ = colours8(vga.dac);
    bool visible = seen();
    stats_.sight(visible, Clock::Real::now());
    // Nobody can see it: nothing is scaled or sent, and the frame is drawn on return.
    if (!visible) {
        unshown_ = true;
        return;
    }
    // A picture being painted changes at every frame. Where drawing one takes longer than a
    // frame (a build with sanitizers), some are left out so that painting goes on; the last
    // is drawn when the demo next waits.
    Time start = Clock::Real::now();
    if (changed.vram && start < next_painted_) {
        unshown_ = true;
        return;
    }
    redraw();
    Time end = Clock::Real::now();
    next_painted_ = end + (end - start);
    stats_.shown(changed, end);
}

void WindowScreen::events(Keyboard& keys)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            // SDL reports a compositor that went away as a request to quit.
            check();
            throw Exit{0};
        case SDL_SYSWMEVENT: watch_.event(e); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                throw Exit{0};
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && backend_) {
                backend_->resized();
                redraw();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED && backend_) {
                // What was left out while nobody could see it, or the last frame again.
                if (unshown_)
                    redraw();
                else
                    backend_->exposed();
            }
            break;
        case SDL_KEYDOWN: {
            SDL_Keycode k = e.key.keysym.sym;
            Uint16 mod = e.key.keysym.mod;
            if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
                bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                if (!full) {
                    SDL_GetWindowPosition(window_.get(), &windowed_.x, &windowed_.y);
                    SDL_GetWindowSize(window_.get(), &windowed_.w, &windowed_.h);
                }
                SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                place_unmanaged(window_.get(), windowed_);
                break;
            }
            if (k == SDLK_c && (mod & KMOD_CTRL))
                throw Exit{130};
            keys.push(chars_of(k, mod));
            break;
        }
        case SDL_TEXTINPUT: keys.push(chars_of_text(e.text.text, SDL_GetModState())); break;
        default: break;
        }
    }
    check();
}

// A given window that its owner destroyed (a screen saver done with it) ends the program
// quietly: that is the owner's way to be done. A display that is lost is an error said.
void WindowScreen::check() const
{
    if (given_ && watch_.window_lost() && !watch_.display_lost()) {
        int status = process::end_status();
        throw Exit{status ? status : 0};
    }
    watch_.check();
}

int WindowScreen::refresh_rate()
{
    start_once();
    if (on_console_)
        return 0;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_.get());
    return display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? std::max(0, mode.refresh_rate) : 0;
}

// Tells the statistics when the picture stops being seen and is seen again.
void WindowScreen::note_sight()
{
    if (graphics_ && window_ && !on_console_)
        stats_.sight(seen(), Clock::Real::now());
}

bool WindowScreen::seen() const
{
    if (on_console_)
        return console_screen_->seen();
    if (!window_)
        return false;
    Uint32 flags = SDL_GetWindowFlags(window_.get());
    return !(flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) && !watch_.covered() &&
           (!backend_ || backend_->shown());
}

void WindowScreen::poll(Keyboard& keys)
{
    if (int status = process::end_status())
        throw Exit{status};
    start_once();
    if (window_)
        events(keys);
    note_sight();
    // The current frame at once when the window is seen again.
    if (unshown_ && seen())
        redraw();
    if (console_screen_)
        console_screen_->poll(keys);
    // In a given window nobody types: the banner's wait and the still picture's are answered,
    // and the colours cycle until the program is ended.
    if (given_ && !cycling_ && keys.empty()) {
        keys.push('\r');
        cycling_ = graphics_;
    }
}

// Sleeps on the display's connection (and the terminal's, where there is one) until the machine's
// next moment: window events end the sleep as they come.
void WindowScreen::idle(Time until, int)
{
    if (events_ && events_->queued())
        return;
    int fd = events_ ? events_->fd() : -1;
    if (console_screen_)
        console_screen_->idle(until, fd);
    else if (events_)
        events_->wait(until);
    else
        std::this_thread::sleep_until(until);
}

}
