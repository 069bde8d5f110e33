// SPDX-License-Identifier: MIT
#include "gif.h"

#include "cpus.h"
#include "picture/nearest.h"

#include <condition_variable>
#include <deque>
#include <gif_lib.h>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

namespace {

int write_out(GifFileType* gif, const GifByteType* data, int size)
{
    return static_cast<FdSink*>(gif->UserData)->write(data, size_t(size)) ? size : 0;
}

int append(GifFileType* gif, const GifByteType* data, int size)
{
    auto* bytes = static_cast<std::vector<GifByteType>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + size);
    return size;
}

// One frame as the file has it: its delay, its colour table and its compressed pixels.
struct Frame {
    Vga vga;
    int delay;  // in centiseconds
    std::vector<uint8_t> bytes;
    size_t start = 0;  // where the frame begins in `bytes`, after a header of no use
    const char* error = nullptr;
    bool done = false;
};

// Compresses the frame with a giflib of its own, writing to memory: the bytes after the
// screen descriptor are those giflib writes for the frame in a file of many.
void compress(Frame& f, PictureSize size, NearestRows& rows)
{
    int error = 0;
    GifFileType* gif = EGifOpen(&f.bytes, append, &error);
    if (!gif) {
        f.error = GifErrorString(error);
        return;
    }
    EGifSetGifVersion(gif, true);
    auto ok = [&](int result) {
        if (result != GIF_OK && !f.error)
            f.error = GifErrorString(gif->Error);
        return !f.error;
    };
    if (ok(EGifPutScreenDesc(gif, size.width, size.height, 8, 0, nullptr))) {
        f.start = f.bytes.size();
        GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, f.delay, NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        GifColorType colors[dac_entries];
        Colours8 c = colours8(f.vga.dac);
        for (int i = 0; i < dac_entries; i++)
            colors[i] = {c[size_t(i)].r, c[size_t(i)].g, c[size_t(i)].b};
        ColorMapObject* map = GifMakeMapObject(dac_entries, colors);
        if (!map)
            f.error = "out of memory";
        if (ok(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext)) &&
            ok(EGifPutImageDesc(gif, 0, 0, size.width, size.height, false, map)))
            for (int y = 0; y < size.height && !f.error; y++)
                ok(EGifPutLine(gif, const_cast<GifPixelType*>(rows.row(f.vga.vram.data(), y)), size.width));
        GifFreeMapObject(map);
    }
    size_t end = f.bytes.size();
    EGifCloseFile(gif, nullptr);
    f.bytes.resize(end);
}

}

// Threads that compress frames in the order they came, and the frames not yet written.
struct GifWriter::Encoders {
    Encoders(PictureSize size) : size(size)
    {
        for (int i = 0; i < usable_cpus(); i++)
            threads.emplace_back([this] { run(); });
    }
    ~Encoders()
    {
        {
            std::lock_guard lock(m);
            stop = true;
        }
        work.notify_all();
        for (auto& t : threads)
            t.join();
    }
    void run()
    {
        NearestRows rows(size.width, size.height);
        std::unique_lock lock(m);
        for (;;) {
            work.wait(lock, [&] { return stop || next < frames.size(); });
            if (stop)
                return;
            Frame& f = *frames[next++];
            lock.unlock();
            compress(f, size, rows);
            lock.lock();
            f.done = true;
            done.notify_all();
        }
    }

    PictureSize size;
    std::mutex m;
    std::condition_variable work, done;
    std::deque<std::unique_ptr<Frame>> frames;  // not yet written, in the file's order
    size_t next = 0;                            // the first in `frames` not yet taken
    bool stop = false;
    std::vector<std::thread> threads;
};

long centiseconds(Dots t, Rate rate) { return long(scaled_seconds(t, rate, 100)); }

// giflib writes the header and the trailer through the sink, which reports the system's reason
// for a failed write; the trailer's own write, which giflib does not check, is checked with the
// sink's last flush. The pixel aspect byte b says a pixel is (b + 15) / 64 as wide as tall: 38
// for 5 / 6, a mode 13h pixel's shape, which only the unscaled frame has.
GifWriter::GifWriter(const std::filesystem::path& file, PictureSize size, Rate rate)
    : out_(file), sink_(out_.fd()), size_(size), rate_(rate)
{
    int error = 0;
    gif_ = EGifOpen(&sink_, write_out, &error);
    if (!gif_)
        out_.fail(GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    gif_->AspectByte = size == PictureSize{width, height} ? 38 : 0;
    check(EGifPutScreenDesc(gif_, size.width, size.height, 8, 0, nullptr));
    static unsigned char app[] = "NETSCAPE2.0";
    static unsigned char loop[] = {1, 0, 0};  // sub-block 1: repeat count 0, for ever
    check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif_, 11, app));
    check(EGifPutExtensionBlock(gif_, 3, loop));
    check(EGifPutExtensionTrailer(gif_));
    encoders_ = std::make_unique<Encoders>(size);
}

GifWriter::~GifWriter()
{
    encoders_.reset();
    if (gif_)
        EGifCloseFile(gif_, nullptr);
}

// A write the system refused is reported with its reason, not giflib's guess at one.
void GifWriter::check(int result)
{
    if (sink_.error())
        out_.fail(sink_.reason());
    if (result != GIF_OK)
        out_.fail(GifErrorString(gif_->Error));
}

void GifWriter::add(const Vga& frame, Dots start)
{
    if (held_)
        put(start);
    held_ = frame;
    held_start_ = start;
}

void GifWriter::put(Dots end)
{
    auto f = std::make_unique<Frame>(
        Frame{*held_, int(centiseconds(end, rate_) - centiseconds(held_start_, rate_)), {}, 0, nullptr, false});
    held_.reset();
    {
        std::lock_guard lock(encoders_->m);
        encoders_->frames.push_back(std::move(f));
    }
    encoders_->work.notify_one();
    write_done(false);
}

// A few frames a thread wait their turn at most, so that memory stays bounded.
void GifWriter::write_done(bool all)
{
    Encoders& e = *encoders_;
    const size_t most = all ? 0 : 2 * e.threads.size();
    std::unique_lock lock(e.m);
    for (;;) {
        if (e.frames.empty() || (!e.frames.front()->done && e.frames.size() <= most))
            return;
        e.done.wait(lock, [&] { return e.frames.front()->done; });
        std::unique_ptr<Frame> f = std::move(e.frames.front());
        e.frames.pop_front();
        e.next--;
        lock.unlock();
        if (f->error)
            out_.fail(f->error);
        sink_.write(f->bytes.data() + f->start, f->bytes.size() - f->start);
        check(GIF_OK);
        lock.lock();
    }
}

void GifWriter::finish(Dots end)
{
    if (held_)
        put(end);
    write_done(true);
    encoders_.reset();
    int error = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK)
        out_.fail(GifErrorString(error));
    if (!sink_.flush())
        out_.fail(sink_.reason());
    out_.commit();
}

}
