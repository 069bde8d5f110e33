#include "window_screen.h"

#include "keymap.h"

#include <cstring>
#include <thread>

namespace host::window {

namespace {

using namespace std::chrono_literals;
constexpr auto event_interval = 10ms;  // how long window events may wait while the demo sleeps

// Whether SDL's renderer draws with OpenGL done in software (Mesa's llvmpipe, as under
// Xvfb), which costs far more than SDL's own software renderer.
bool software_gl(SDL_Renderer* r)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = get ? reinterpret_cast<const char*>(get(0x1F01 /* GL_RENDERER */)) : nullptr;
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "Software"));
}

}

WindowScreen::WindowScreen(WindowOptions options, Screen* console, StepStats& stats)
    : options_(std::move(options)), console_screen_(console), stats_(stats)
{
    if (!console_screen_)
        font_.emplace(find_font());
    open();
    if (!console_screen_) {
        text_.render(*font_, console_);
        SDL_ShowWindow(window_.get());
        redraw();
    }
}

void WindowScreen::open()
{
    bool software = options_.renderer == "software";
    if (software) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else if (options_.renderer != "auto") {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, options_.renderer.c_str());
    }
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_.reset(SDL_CreateWindow("QUOREN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags));
    if (!window_)
        throw SdlError("cannot open a window");
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, software ? SDL_RENDERER_SOFTWARE : 0));
    if (renderer_ && options_.renderer == "auto" && software_gl(renderer_.get())) {
        renderer_.reset();
        window_.reset();
        options_.renderer = "software";
        open();
        return;
    }
    if (!renderer_)
        throw SdlError("cannot draw in a window");
}

void WindowScreen::print(std::string_view text)
{
    if (console_screen_) {
        console_screen_->print(text);
        return;
    }
    text_.write(text);
    text_.render(*font_, console_);
    redraw();
}

void WindowScreen::mode(Mode m)
{
    if (m == Mode::graphics && !graphics_) {
        graphics_ = true;
        SDL_ShowWindow(window_.get());
        SDL_RaiseWindow(window_.get());
        redraw();
    } else if (m == Mode::text && graphics_) {
        graphics_ = false;
        box_.reset();
        renderer_.reset();
        window_.reset();
    }
}

// Scales the picture (or the console) into a texture of the box's size, made anew only
// when the box changes, and presents it 1:1 on black.
void WindowScreen::redraw()
{
    if (!renderer_)
        return;
    SDL_Renderer* r = renderer_.get();
    const std::vector<uint32_t>& source = graphics_ ? frame_ : console_;
    int sw = graphics_ ? width : Console::width, sh = graphics_ ? height : Console::height;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    picture::Box fitted = picture::fit(w, h, options_.integer, sw, sh);
    SDL_Rect rect{fitted.rect.x, fitted.rect.y, fitted.rect.w, fitted.rect.h};
    if (!box_ || rect.w != box_rect_.w || rect.h != box_rect_.h || graphics_ != box_graphics_) {
        box_.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, rect.w, rect.h));
        scaler_.layout(sw, sh, rect.w, rect.h, fitted.factor);
        box_graphics_ = graphics_;
    }
    box_rect_ = rect;
    if (rect.w < w || rect.h < h) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
    }
    void* pixels;
    int pitch;
    if (box_ && !source.empty() && SDL_LockTexture(box_.get(), nullptr, &pixels, &pitch) == 0) {
        scaler_.scale(source.data(), static_cast<uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(box_.get());
        SDL_RenderCopy(r, box_.get(), nullptr, &rect);
    }
    SDL_RenderPresent(r);
}

void WindowScreen::show(const Vga& vga, Change changed, Dots)
{
    if (!graphics_ || !renderer_)
        return;
    frame_.resize(pixels);
    convert(vga, std::span<uint32_t, pixels>(frame_.data(), pixels));
    redraw();
    stats_.shown(changed, Clock::Real::now());
}

void WindowScreen::events(Keyboard& keys)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            throw Exit{0};
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                throw Exit{0};
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                redraw();
            break;
        case SDL_KEYDOWN: {
            SDL_Keycode k = e.key.keysym.sym;
            Uint16 mod = e.key.keysym.mod;
            if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
                bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                break;
            }
            if (k == SDLK_c && (mod & KMOD_CTRL))
                throw Exit{130};
            keys.push(chars_of(k, mod));
            break;
        }
        case SDL_TEXTINPUT:
            keys.push(chars_of_text(e.text.text, SDL_GetModState()));
            break;
        default:
            break;
        }
    }
}

void WindowScreen::poll(Keyboard& keys)
{
    if (window_)
        events(keys);
    if (console_screen_)
        console_screen_->poll(keys);
}

// Window events are not waited on: they are looked at again within `event_interval`.
void WindowScreen::idle(Time until)
{
    Time wake = std::min(until, Clock::Real::now() + event_interval);
    if (console_screen_)
        console_screen_->idle(wake);
    else
        std::this_thread::sleep_until(wake);
}

}
