// SPDX-License-Identifier: MIT
#include "gl_backend.h"

#include "picture/box.h"

#include <SDL_opengl.h>
#include <string>

namespace host::window {

namespace {

// The shader does what picture::taps and Scaler do, in the same order and with the same
// rounding: each output pixel's two source pixels and weight across and down, the colours
// blended across, then down.
const char* const vertex_source = R"(#version 120
attribute vec2 p;
void main() { gl_Position = vec4(p, 0.0, 1.0); }
)";

// tap treats the source as enlarged factor times, finds where the output pixel's centre falls
// there and names the two source pixels beside it. With from 320, to 800 and factor 2, big is 640:
// output pixel 1 gives u = 0.7, both neighbours inside source pixel 0, so weight 0; pixel 2 gives
// u = 1.5, so source pixels 0 and 1 at weight 128, half each. main turns at.y over because
// gl_FragCoord counts rows from the bottom and the picture from the top.
const char* const fragment_source = R"(#version 120
uniform sampler2D indices, palette;
uniform vec2 source, size, origin;
uniform float factor;
vec3 tap(float i, float from, float to)
{
    float big = from * factor;
    float u = clamp((i + 0.5) * big / to - 0.5, 0.0, big - 1.0);
    float m = floor(u);
    float a = floor(m / factor), b = floor(min(m + 1.0, big - 1.0) / factor);
    return vec3(a, b, a == b ? 0.0 : floor((u - m) * 256.0 + 0.5));
}
vec3 colour(float x, float y)
{
    float i = floor(texture2D(indices, (vec2(x, y) + 0.5) / source).r * 255.0 + 0.5);
    return floor(texture2D(palette, vec2((i + 0.5) / 256.0, 0.5)).rgb * 255.0 + 0.5);
}
vec3 mixed(vec3 p, vec3 q, float w) { return floor((p * (256.0 - w) + q * w) / 256.0); }
void main()
{
    vec2 at = floor(gl_FragCoord.xy - origin);
    at.y = size.y - 1.0 - at.y;
    vec3 x = tap(at.x, source.x, size.x), y = tap(at.y, source.y, size.y);
    vec3 upper = mixed(colour(x.x, y.x), colour(x.y, y.x), x.z);
    vec3 lower = mixed(colour(x.x, y.y), colour(x.y, y.y), x.z);
    gl_FragColor = vec4(mixed(upper, lower, y.z) / 255.0, 1.0);
}
)";

// Runs in GlProgram's member initialisers, so a missing call throws out of its construction,
// before set_up can use any of them.
template <class F>
F load(const char* name)
{
    auto f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    if (!f)
        throw SdlError(SdlError::Plain{}, std::string("OpenGL has no ") + name);
    return f;
}

}

// OpenGL's calls, looked up through SDL, and the objects the backend made.
struct GlProgram {
// Each member takes the name of the call it points to and hides the global one inside GlProgram.
// decltype needs only the declaration's type, so nothing is linked to OpenGL itself.
#define QUOREN_GL(name) decltype(&::name) name = load<decltype(&::name)>(#name)
    QUOREN_GL(glClear);
    QUOREN_GL(glClearColor);
    QUOREN_GL(glViewport);
    QUOREN_GL(glGenTextures);
    QUOREN_GL(glBindTexture);
    QUOREN_GL(glTexParameteri);
    QUOREN_GL(glTexImage2D);
    QUOREN_GL(glPixelStorei);
    QUOREN_GL(glDrawArrays);
#undef QUOREN_GL
#define QUOREN_GL(type, name) type name = load<type>(#name)
    QUOREN_GL(PFNGLACTIVETEXTUREPROC, glActiveTexture);
    QUOREN_GL(PFNGLCREATESHADERPROC, glCreateShader);
    QUOREN_GL(PFNGLSHADERSOURCEPROC, glShaderSource);
    QUOREN_GL(PFNGLCOMPILESHADERPROC, glCompileShader);
    QUOREN_GL(PFNGLGETSHADERIVPROC, glGetShaderiv);
    QUOREN_GL(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog);
    QUOREN_GL(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    QUOREN_GL(PFNGLATTACHSHADERPROC, glAttachShader);
    QUOREN_GL(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
    QUOREN_GL(PFNGLLINKPROGRAMPROC, glLinkProgram);
    QUOREN_GL(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    QUOREN_GL(PFNGLUSEPROGRAMPROC, glUseProgram);
    QUOREN_GL(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    QUOREN_GL(PFNGLUNIFORM1IPROC, glUniform1i);
    QUOREN_GL(PFNGLUNIFORM1FPROC, glUniform1f);
    QUOREN_GL(PFNGLUNIFORM2FPROC, glUniform2f);
    QUOREN_GL(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    QUOREN_GL(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
#undef QUOREN_GL

    GLuint textures[2] = {};  // the indices, the palette
    // Where the fragment shader's uniforms live: set_up looks them up once after linking, render
    // fills them for each frame.
    GLint source = 0, size = 0, origin = 0, factor = 0;

    // Throws with the driver's log, cut to fit 1023 characters. The shader object is not deleted
    // on that path; it goes with the context, which GlBackend's constructor deletes.
    GLuint shader(GLenum type, const char* text)
    {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = "";
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            throw SdlError(SdlError::Plain{}, std::string("OpenGL cannot compile the palette shader: ") + log);
        }
        return s;
    }

    // The program in use, its textures bound to units 0 and 1, the quad's corners given.
    void set_up()
    {
        GLuint p = glCreateProgram();
        glAttachShader(p, shader(GL_VERTEX_SHADER, vertex_source));
        glAttachShader(p, shader(GL_FRAGMENT_SHADER, fragment_source));
        // A bound location counts only from the next link, so this comes before glLinkProgram. The
        // 0 must match the attribute index given to glVertexAttribPointer below.
        glBindAttribLocation(p, 0, "p");
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok)
            throw SdlError(SdlError::Plain{}, "OpenGL cannot link the palette shader");
        glUseProgram(p);
        glGenTextures(2, textures);
        for (int unit = 0; unit < 2; unit++) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
            // Indices are numbers, not shades: a linear filter would blend entries 3 and 5 into
            // the unrelated 4. The default minifying filter would also want mipmaps, which are not
            // made here.
            for (GLenum f : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
                glTexParameteri(GL_TEXTURE_2D, f, GL_NEAREST);
            for (GLenum w : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
                glTexParameteri(GL_TEXTURE_2D, w, GL_CLAMP_TO_EDGE);
        }
        // A sampler is given the number of its texture unit, not the texture's name, and
        // glUniform1i acts on the program in use, hence after glUseProgram.
        glUniform1i(glGetUniformLocation(p, "indices"), 0);
        glUniform1i(glGetUniformLocation(p, "palette"), 1);
        source = glGetUniformLocation(p, "source");
        size = glGetUniformLocation(p, "size");
        origin = glGetUniformLocation(p, "origin");
        factor = glGetUniformLocation(p, "factor");
        // Static because no buffer is bound: GL keeps this pointer and reads the corners at each
        // glDrawArrays, long after set_up has returned.
        static const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
        glEnableVertexAttribArray(0);
        // The index rows lie end to end. With GL's default alignment of 4, a row 321 wide would be
        // read as 324 bytes and the picture would slant.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glClearColor(0, 0, 0, 1);
    }
};

GlBackend::GlBackend(SDL_Window* window, bool integer) : window_(window), integer_(integer)
{
    context_ = SDL_GL_CreateContext(window_);
    if (!context_)
        throw SdlError("cannot draw in the window with OpenGL");
    // The destructor does not run for a constructor that throws, so the context is given back
    // here.
    try {
        gl_ = std::make_unique<GlProgram>();
        gl_->set_up();
    } catch (...) {
        SDL_GL_DeleteContext(context_);
        throw;
    }
    // From now on the context is the present thread's.
    SDL_GL_MakeCurrent(window_, nullptr);
    // Started last, since present uses the context and gl_ at once. A context can be current on
    // one thread only, so this one lets go of it first.
    thread_ = std::thread([this] { present(); });
}

// The order matters: present must see stop_, release the context and end before the context is
// deleted.
GlBackend::~GlBackend()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // With the display gone there is no one to give the context back to.
    if (!abandoned_)
        SDL_GL_DeleteContext(context_);
}

// Copies the picture under the lock and returns without waiting for a present. A frame not yet
// taken is overwritten. next_.fresh is set here but not cleared, so new indices followed by a
// palette-only frame are still uploaded.
void GlBackend::draw(const Picture& picture, bool fresh)
{
    {
        std::lock_guard lock(mutex_);
        // The first picture and one of a new size count as fresh whatever the caller says, since
        // the texture holds nothing that fits them.
        if (fresh || !next_.ready || picture.w != next_.w || picture.h != next_.h) {
            next_.indices.assign(picture.indices, picture.indices + size_t(picture.w) * size_t(picture.h));
            next_.w = picture.w;
            next_.h = picture.h;
            next_.fresh = true;
        }
        for (size_t i = 0; i < dac_entries; i++) {
            const Colour8& c = (*picture.colours)[i];
            next_.palette[4 * i] = c.r;
            next_.palette[4 * i + 1] = c.g;
            next_.palette[4 * i + 2] = c.b;
            next_.palette[4 * i + 3] = 0xff;
        }
        next_.ready = pending_ = true;
    }
    wake_.notify_one();
}

// Asks for the last frame once more; before the first draw there is none, and pending_ stays
// false. This serves resizing too, because render reads the window's size anew each time.
void GlBackend::exposed()
{
    {
        std::lock_guard lock(mutex_);
        pending_ = next_.ready;
    }
    wake_.notify_one();
}

void GlBackend::present()
{
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(1);
    std::unique_lock lock(mutex_);
    for (;;) {
        // The condition is tested before sleeping as well, so a draw that came before this thread
        // got here is not missed. Stopping wins over a frame still pending.
        wake_.wait(lock, [this] { return pending_ || stop_; });
        if (stop_)
            break;
        pending_ = false;
        // Without new indices the texture from an earlier round still holds the picture, and only
        // the palette is sent.
        bool upload = next_.fresh;
        if (upload) {
            shown_.indices.swap(next_.indices);
            shown_.w = next_.w;
            shown_.h = next_.h;
            next_.indices = shown_.indices;
            next_.fresh = false;
        }
        shown_.palette = next_.palette;
        // Drawing and the wait for the refresh happen unlocked, so draw can leave newer frames
        // meanwhile; shown_ is touched by this thread alone.
        lock.unlock();
        render(shown_, upload);
        // Waits for the display's refresh; the machine goes on meanwhile.
        SDL_GL_SwapWindow(window_);
        lock.lock();
    }
    // Released here so that the destructor's thread can delete it.
    SDL_GL_MakeCurrent(window_, nullptr);
}

void GlBackend::render(const Frame& f, bool upload)
{
    GlProgram& gl = *gl_;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    picture::Box box = picture::fit(w, h, integer_, f.w, f.h);
    gl.glViewport(0, 0, w, h);
    // glClear ignores the viewport and blackens the whole window, which leaves the borders around
    // the box black.
    gl.glClear(GL_COLOR_BUFFER_BIT);
    if (upload) {
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, f.w, f.h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, f.indices.data());
    }
    gl.glActiveTexture(GL_TEXTURE1);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, dac_entries, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, f.palette.data());
    // GL counts rows from the bottom.
    int bottom = h - box.rect.y - box.rect.h;
    // The quad fills the viewport, so this confines it to the box. With h 600, box y 50 and height
    // 480, bottom is 70; the shader subtracts the same origin to count pixels from the box's
    // corner.
    gl.glViewport(box.rect.x, bottom, box.rect.w, box.rect.h);
    gl.glUniform2f(gl.source, float(f.w), float(f.h));
    gl.glUniform2f(gl.size, float(box.rect.w), float(box.rect.h));
    gl.glUniform2f(gl.origin, float(box.rect.x), float(bottom));
    gl.glUniform1f(gl.factor, float(box.factor));
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}
