// SPDX-License-Identifier: MIT
// FFmpeg's libraries, loaded only when a video is recorded: the program itself does not link
// them, so everything else starts without their hundred and more libraries. The sonames are
// those the build was made with, and each function is looked up once.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace host {

// Every FFmpeg function the recorder calls: its library and its name.
#define QUOREN_FFMPEG_FUNCTIONS(F)                                                                                     \
    F(avutil, av_dict_free)                                                                                            \
    F(avutil, av_dict_set)                                                                                             \
    F(avutil, av_frame_alloc)                                                                                          \
    F(avutil, av_frame_free)                                                                                           \
    F(avutil, av_frame_get_buffer)                                                                                     \
    F(avutil, av_frame_make_writable)                                                                                  \
    F(avutil, av_free)                                                                                                 \
    F(avutil, av_freep)                                                                                                \
    F(avutil, av_log_set_level)                                                                                        \
    F(avutil, av_malloc)                                                                                               \
    F(avutil, av_opt_set)                                                                                              \
    F(avutil, av_reduce)                                                                                               \
    F(avutil, av_rescale_rnd)                                                                                          \
    F(avutil, av_strerror)                                                                                             \
    F(avcodec, av_packet_alloc)                                                                                        \
    F(avcodec, av_packet_free)                                                                                         \
    F(avcodec, av_packet_rescale_ts)                                                                                   \
    F(avcodec, avcodec_alloc_context3)                                                                                 \
    F(avcodec, avcodec_find_encoder_by_name)                                                                           \
    F(avcodec, avcodec_free_context)                                                                                   \
    F(avcodec, avcodec_open2)                                                                                          \
    F(avcodec, avcodec_parameters_from_context)                                                                        \
    F(avcodec, avcodec_receive_packet)                                                                                 \
    F(avcodec, avcodec_send_frame)                                                                                     \
    F(avformat, av_guess_format)                                                                                       \
    F(avformat, av_interleaved_write_frame)                                                                            \
    F(avformat, av_write_trailer)                                                                                      \
    F(avformat, avformat_alloc_output_context2)                                                                        \
    F(avformat, avformat_free_context)                                                                                 \
    F(avformat, avformat_new_stream)                                                                                   \
    F(avformat, avformat_write_header)                                                                                 \
    F(avformat, avio_alloc_context)                                                                                    \
    F(avformat, avio_context_free)                                                                                     \
    F(avformat, avio_flush)

// A table of function pointers, one for each entry of the list above and named like the function,
// so a call reads ffmpeg().av_malloc(size). loaded() fills it from the same list and throws if one
// symbol is missing, so whoever gets the table from ffmpeg() finds no null pointer in it. To call
// another FFmpeg function, add it to the list under the library that exports it: the member and
// its lookup both follow from that one entry. The library handles are not kept here, since the
// pointers stay valid as long as the libraries stay loaded.
struct Ffmpeg {
// Takes each pointer's type from FFmpeg's own header, so calls are checked against the real
// signature: (avutil, av_malloc) becomes decltype(&::av_malloc) av_malloc, a pointer to a function
// that takes a size_t and returns void*. decltype does not evaluate its operand, so naming the
// function here creates no reference for the linker to resolve. The leading :: picks the global
// function rather than the member of the same name being declared. `library` is unused here and
// matters only for the lookup in loaded().
#define QUOREN_FFMPEG_POINTER(library, name) decltype(&::name) name;
    // No semicolon follows because each expansion brings its own. The order of the entries does
    // not matter to the lookup, which goes by name. The helper macro is dropped right after use,
    // while the list stays defined because ffmpeg.cpp expands it a second time.
    QUOREN_FFMPEG_FUNCTIONS(QUOREN_FFMPEG_POINTER)
#undef QUOREN_FFMPEG_POINTER
};

// The libraries, loaded on the first call. Throws std::runtime_error saying which library
// would not load and which packages to install.
const Ffmpeg& ffmpeg();

}
