// SPDX-License-Identifier: MIT
#include "fd_io.h"

#include "ffmpeg.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Each context keeps its own place, so the muxer's reads never move its writes: pread and
// pwrite leave the descriptor's offset alone.
struct Place {
    int fd;
    int64_t at = 0;
};

// Does one successful pread per call, so fewer than `size` bytes may come back. The end of the
// file has to be reported as AVERROR_EOF, FFmpeg's own code for it, not as 0.
int read_some(void* opaque, uint8_t* buf, int size)
{
    auto* p = static_cast<Place*>(opaque);
    ssize_t n;
    while ((n = pread(p->fd, buf, size_t(size), p->at)) < 0 && errno == EINTR) {
    }
    if (n < 0)
        return AVERROR(errno);
    if (n == 0)
        return AVERROR_EOF;
    p->at += n;
    return int(n);
}

// Returns `size` or an error, never a short count: if pwrite takes 40000 of 65536 bytes, the next
// round writes the other 25536 at a position 40000 further on.
int write_all(void* opaque, uint8_t* buf, int size)
{
    auto* p = static_cast<Place*>(opaque);
    for (int done = 0; done < size;) {
        ssize_t n = pwrite(p->fd, buf + done, size_t(size - done), p->at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? AVERROR(errno) : AVERROR(EIO);
        done += int(n);
        p->at += n;
    }
    return size;
}

// Moves only `at`, never the descriptor's offset. AVSEEK_SIZE asks for the file's size and leaves
// the place alone; AVSEEK_FORCE is a flag beside the real `whence`, so it is masked off before
// comparing.
int64_t seek(void* opaque, int64_t offset, int whence)
{
    auto* p = static_cast<Place*>(opaque);
    struct stat st {};
    if ((whence & AVSEEK_SIZE) || (whence & ~AVSEEK_FORCE) == SEEK_END)
        if (fstat(p->fd, &st) != 0)
            return AVERROR(errno);
    if (whence & AVSEEK_SIZE)
        return st.st_size;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: p->at = offset; break;
    case SEEK_CUR: p->at += offset; break;
    case SEEK_END: p->at = st.st_size + offset; break;
    default: return AVERROR(EINVAL);
    }
    return p->at;
}

AVIOContext* open_fd_io(int fd, bool write)
{
    const int size = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(size));
    auto* place = new (std::nothrow) Place{fd};
    AVIOContext* io = buffer && place
                          ? ffmpeg().avio_alloc_context(buffer, size, write, place, write ? nullptr : read_some,
                                                        write ? write_all : nullptr, seek)
                          : nullptr;
    // Without a context nothing else owns the two allocations, so both are released here; either
    // may be null, which av_free and delete accept.
    if (!io) {
        ffmpeg().av_free(buffer);
        delete place;
    }
    return io;
}

int open_again(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**)
{
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM);
    *pb = open_fd_io(int(reinterpret_cast<intptr_t>(s->opaque)), false);
    return *pb ? 0 : AVERROR(ENOMEM);
}

void close_again(AVFormatContext*, AVIOContext* pb) { close_fd_io(pb); }

}

AVIOContext* fd_writer(int fd) { return open_fd_io(fd, true); }

int close_fd_io(AVIOContext*& io)
{
    if (!io)
        return 0;
    if (io->write_flag)
        ffmpeg().avio_flush(io);
    // Read before the context goes. Freeing the context releases neither the Place nor the buffer,
    // and FFmpeg may have replaced the buffer since, so the one to free is `io->buffer`.
    int error = io->error;
    delete static_cast<Place*>(io->opaque);
    ffmpeg().av_freep(&io->buffer);
    ffmpeg().avio_context_free(&io);
    return error;
}

void reopen_through(AVFormatContext* muxer, int fd)
{
    // The descriptor's number itself is stored in the pointer, so nothing needs freeing;
    // open_again casts it back and ignores the name it is given.
    muxer->opaque = reinterpret_cast<void*>(intptr_t(fd));
    muxer->io_open = open_again;
    muxer->io_close = close_again;
}

}
