// SPDX-License-Identifier: MIT
#include "video.h"

#include "cpus.h"
#include "fd_io.h"
#include "ffmpeg.h"
#include "output_file.h"
#include "picture/box.h"
#include "text/visible.h"
#include "yuv_scaler.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace host {

namespace {

void free_codec(AVCodecContext* c) { ffmpeg().avcodec_free_context(&c); }
void free_frame(AVFrame* f) { ffmpeg().av_frame_free(&f); }
void free_packet(AVPacket* p) { ffmpeg().av_packet_free(&p); }
void free_format(AVFormatContext* f)
{
    close_fd_io(f->pb);
    ffmpeg().avformat_free_context(f);
}

template <auto F>
struct Free {
    template <class T>
    void operator()(T* p) const
    {
        F(p);
    }
};

std::string av_error(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

struct Codec {
    const char* encoder;
    const char* muxer;
    const char* name;  // for a person
    AVRational time_base;
    std::vector<std::pair<std::string, std::string>> settings;
    int threads = 1;
};

// A palette step's time in seconds: two frames, 3592/125875 s at the VGA's rate, 1/30 s at 60 Hz.
AVRational step_time(Rate rate)
{
    AVRational t;
    ffmpeg().av_reduce(&t.num, &t.den, 2 * rate.den, rate.num, INT_MAX);
    return t;
}

// x264's threads and look-ahead for a picture: a thread of its own for each CPU while the
// frames it holds fit in `x264_memory`. Each frame thread holds a frame of about 11 bytes a
// pixel (with its half-pixel planes), besides some 8 more (references, B-frames, look-ahead);
// where fewer than four frame threads fit (`--scale 6` to 8), the threads share one frame
// in slices instead, with a shorter look-ahead.
void size_x264(Codec& c, PictureSize size, int cpus)
{
    const double x264_memory = 300.0 * 1024 * 1024, frame = 11.0 * size.width * size.height;
    int frame_threads = int(x264_memory / frame) - 8;
    if (frame_threads >= std::min(cpus, 4)) {
        c.threads = std::min(cpus, frame_threads);
        return;
    }
    c.threads = std::min(cpus, 8);  // beyond eight, slices gain little here and cost compression
    c.settings.push_back({"rc-lookahead", "4"});
    c.settings.push_back({"x264-params", "sliced-threads=1"});
}

// libvpx's threads for a picture: rows of 64-pixel blocks in parallel (row-mt) and columns of
// tiles at least 256 pixels wide, but a thread only for each 150,000 pixels or so: on a smaller
// picture the threads wait on each other more than they work (320 x 240 is fastest on one).
void size_vp9(Codec& c, PictureSize size, int cpus)
{
    c.threads = std::clamp(size.width * size.height / 150'000, 1, cpus);
    int columns = 0;
    while (2 << columns <= std::min(c.threads, size.width / 256))
        ++columns;
    c.settings.push_back({"tile-columns", std::to_string(columns)});
}

// MP4 keeps each step's exact time, frame k at k steps. WebM counts milliseconds, so each
// frame's time is rounded from the exact one. The settings give the full loop at 960 x 720
// in about 1 MB each, with no visible blocking, encoded two to five times faster than it plays.
Codec codec(RecordFormat format, Rate rate, PictureSize size)
{
    int cpus = usable_cpus();
    if (format == RecordFormat::mp4) {
        Codec c{"libx264",
                "mp4",
                "H.264 (libx264)",
                step_time(rate),
                {{"preset", "veryfast"}, {"tune", "animation"}, {"crf", "18"}}};
        size_x264(c, size, cpus);
        return c;
    }
    Codec c{"libvpx-vp9",
            "webm",
            "VP9 (libvpx-vp9)",
            {1, 1000},
            {{"deadline", "realtime"}, {"cpu-used", "6"}, {"row-mt", "1"}, {"crf", "20"}, {"b", "0"}}};
    size_vp9(c, size, cpus);
    return c;
}

}

struct VideoWriter::State {
    std::unique_ptr<AVCodecContext, Free<free_codec>> encoder;
    std::optional<OutputFile> out;
    std::unique_ptr<AVFormatContext, Free<free_format>> muxer;
    AVStream* stream = nullptr;
    std::unique_ptr<AVFrame, Free<free_frame>> frame;
    std::unique_ptr<AVPacket, Free<free_packet>> packet;
    std::optional<YuvScaler> scaler;
    PictureSize size{};
    Rate rate;
    bool held = false;                     // `frame` waits for its end, the next frame's start
    std::map<int64_t, int64_t> durations;  // by pts, of the frames the encoder holds

    [[noreturn]] void fail(const std::string& what, int code) { out->fail(what + ": " + av_error(code)); }
    int64_t pts(Dots t) const
    {
        AVRational tb = encoder->time_base;
        return ffmpeg().av_rescale_rnd(t, rate.den * tb.den, frame_dots * rate.num * tb.num, AV_ROUND_NEAR_INF);
    }
    void start_encoder(const std::filesystem::path& file, const AVCodec* codec, const Codec& c,
                       const AVOutputFormat* muxer);
    void start_file(const AVOutputFormat* format);
    void start_frames();
    void send(const AVFrame* f);
};

VideoWriter::VideoWriter(const std::filesystem::path& file, RecordFormat format, PictureSize size, Rate rate)
{
    try {
        ffmpeg();
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("cannot record " + visible(file.string()) + ": " + e.what());
    }
    s_ = std::make_unique<State>();
    s_->rate = rate;
    ffmpeg().av_log_set_level(AV_LOG_QUIET);  // a batch tool: the libraries' notes are not for the user
    Codec c = codec(format, rate, size);
    const AVCodec* encoder = ffmpeg().avcodec_find_encoder_by_name(c.encoder);
    const AVOutputFormat* muxer = ffmpeg().av_guess_format(c.muxer, nullptr, nullptr);
    if (!encoder || !muxer)
        throw std::runtime_error("cannot record " + visible(file.string()) + ": the FFmpeg libraries here have no " +
                                 (encoder ? c.muxer + std::string(" writer") : c.name + std::string(" encoder")));
    s_->size = size;
    s_->start_encoder(file, encoder, c, muxer);
    s_->out.emplace(file);
    s_->start_file(muxer);
    s_->start_frames();
}

void VideoWriter::State::start_encoder(const std::filesystem::path& file, const AVCodec* codec, const Codec& c,
                                       const AVOutputFormat* muxer)
{
    encoder.reset(ffmpeg().avcodec_alloc_context3(codec));
    AVCodecContext* e = encoder.get();
    if (!e)
        throw std::runtime_error("cannot record " + visible(file.string()) + ": out of memory");
    e->width = size.width;
    e->height = size.height;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = c.time_base;
    e->framerate = av_inv_q(step_time(rate));
    e->color_range = AVCOL_RANGE_MPEG;
    e->colorspace = AVCOL_SPC_BT709;
    e->color_primaries = AVCOL_PRI_BT709;
    e->color_trc = AVCOL_TRC_BT709;
    e->thread_count = c.threads;
    if (muxer->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    for (auto& [key, value] : c.settings)
        ffmpeg().av_opt_set(e, key.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    if (int r = ffmpeg().avcodec_open2(e, codec, nullptr); r < 0)
        throw std::runtime_error("cannot record " + visible(file.string()) + ": " + c.name +
                                 " would not start: " + av_error(r));
}

void VideoWriter::State::start_file(const AVOutputFormat* format)
{
    AVFormatContext* m = nullptr;
    if (int r = ffmpeg().avformat_alloc_output_context2(&m, format, nullptr, nullptr); r < 0)
        fail("cannot start the writer", r);
    muxer.reset(m);
    stream = ffmpeg().avformat_new_stream(m, nullptr);
    if (!stream)
        out->fail("out of memory");
    ffmpeg().avcodec_parameters_from_context(stream->codecpar, encoder.get());
    stream->time_base = encoder->time_base;
    // Written, and read back by the MP4 writer, through the file already open.
    m->pb = fd_writer(out->fd());
    if (!m->pb)
        out->fail("out of memory");
    m->flags |= AVFMT_FLAG_CUSTOM_IO;
    reopen_through(m, out->fd());
    AVDictionary* options = nullptr;
    ffmpeg().av_dict_set(&options, "movflags", "+faststart", 0);
    int r = ffmpeg().avformat_write_header(m, &options);
    ffmpeg().av_dict_free(&options);
    if (r < 0)
        fail("cannot write the header", r);
}

// The frame sharp-scaled as the window shows it, as BT.709 YUV 4:2:0.
void VideoWriter::State::start_frames()
{
    frame.reset(ffmpeg().av_frame_alloc());
    packet.reset(ffmpeg().av_packet_alloc());
    if (!frame || !packet)
        out->fail("out of memory");
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width;
    frame->height = size.height;
    if (int r = ffmpeg().av_frame_get_buffer(frame.get(), 0); r < 0)
        fail("cannot hold a frame", r);
    scaler.emplace(size.width, size.height, picture::fit(size.width, size.height, false).factor);
}

VideoWriter::~VideoWriter() = default;

// Sends a frame (or, with none, the end) to the encoder and writes every packet it has ready.
void VideoWriter::State::send(const AVFrame* f)
{
    if (int r = ffmpeg().avcodec_send_frame(encoder.get(), f); r < 0)
        fail("cannot encode", r);
    AVPacket* p = packet.get();
    int r;
    while ((r = ffmpeg().avcodec_receive_packet(encoder.get(), p)) == 0) {
        if (auto d = durations.find(p->pts); d != durations.end()) {
            p->duration = d->second;
            durations.erase(d);
        }
        ffmpeg().av_packet_rescale_ts(p, encoder->time_base, stream->time_base);
        p->stream_index = stream->index;
        if (int w = ffmpeg().av_interleaved_write_frame(muxer.get(), p); w < 0)
            fail("cannot write", w);
    }
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
        fail("cannot encode", r);
}

void VideoWriter::add(const Vga& vga, Dots start)
{
    State& s = *s_;
    AVFrame* f = s.frame.get();
    int64_t pts = s.pts(start);
    if (s.held) {
        s.durations[f->pts] = pts - f->pts;
        s.send(f);
    }
    if (int r = ffmpeg().av_frame_make_writable(f); r < 0)
        s.fail("cannot hold a frame", r);
    s.scaler->scale(vga.vram.data(), colours8(vga.dac), f->data, f->linesize);
    f->pts = pts;
    s.held = true;
}

void VideoWriter::finish(Dots end)
{
    State& s = *s_;
    AVFrame* f = s.frame.get();
    if (s.held) {
        s.durations[f->pts] = s.pts(end) - f->pts;
        s.send(f);
        s.held = false;
    }
    s.send(nullptr);
    if (int r = ffmpeg().av_write_trailer(s.muxer.get()); r < 0)
        s.fail("cannot finish the file", r);
    if (int r = close_fd_io(s.muxer->pb); r < 0)
        s.fail("cannot finish the file", r);
    s.out->commit();
}

}
