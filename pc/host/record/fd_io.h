// SPDX-License-Identifier: MIT
// FFmpeg I/O on a descriptor already open: the video is written through the recording's own
// file, and read back through it where the muxer asks (MP4 moving its index to the front),
// never reopened by name.
#pragma once

struct AVFormatContext;
struct AVIOContext;

namespace host {

// An I/O context that writes `fd` from its start, with its own position; null when out of
// memory. The descriptor stays open.
AVIOContext* fd_writer(int fd);
// Flushes and frees a context of fd_writer (or of the muxer's reads); returns the first
// error it had, or 0.
int close_fd_io(AVIOContext*& io);
// Makes `muxer` open any further stream on the same descriptor, for reading only.
void reopen_through(AVFormatContext* muxer, int fd);

}
