// SPDX-License-Identifier: MIT
#include "ffmpeg.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace host {

namespace {

// A library's handle, loaded for good: the program never unloads FFmpeg.
void* load(const char* soname)
{
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, rather than at a
    // later call. RTLD_LOCAL keeps the library's symbols out of the global scope, so find() looks
    // them up through the handle.
    if (void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL))
        return handle;
    const char* why = dlerror();  // NOLINT(concurrency-mt-unsafe): glibc keeps its message per thread
    throw std::runtime_error(std::string("video recording needs FFmpeg's ") + soname + ", which would not load" +
                             (why ? std::string(" (") + why + ")" : "") +
                             "; install FFmpeg's libraries: apt install " QUOREN_FFMPEG_PACKAGES);
}

template <class T>
void find(T& pointer, void* library, const char* soname, const char* name)
{
    pointer = reinterpret_cast<T>(dlsym(library, name));
    if (!pointer)
        throw std::runtime_error(
            std::string("video recording needs ") + name + " from " + soname +
            ", which the one here does not have; install FFmpeg's libraries: apt install " QUOREN_FFMPEG_PACKAGES);
}

Ffmpeg loaded()
{
    // These variable names must match the first column of QUOREN_FFMPEG_FUNCTIONS, because the
    // macro below pastes that column in as an expression.
    struct {
        const char* soname;
        void* handle;
    } avutil{QUOREN_AVUTIL_SONAME, load(QUOREN_AVUTIL_SONAME)},
        avcodec{QUOREN_AVCODEC_SONAME, load(QUOREN_AVCODEC_SONAME)},
        avformat{QUOREN_AVFORMAT_SONAME, load(QUOREN_AVFORMAT_SONAME)};
    Ffmpeg f{};
// The entry (avutil, av_free) becomes find(f.av_free, avutil.handle, avutil.soname, "av_free").
#define QUOREN_FFMPEG_FIND(library, name) find(f.name, library.handle, library.soname, #name);
    QUOREN_FFMPEG_FUNCTIONS(QUOREN_FFMPEG_FIND)
#undef QUOREN_FFMPEG_FIND
    return f;
}

}

// Threads that call during the load wait for it to end, as the language guarantees for a local
// static.
const Ffmpeg& ffmpeg()
{
    // Loaded once; after a failure, a later call tries again.
    static const Ffmpeg f = loaded();
    return f;
}

}
