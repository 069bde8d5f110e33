// SPDX-License-Identifier: MIT
#include "fd_sink.h"

#include "text/errno_text.h"

#include <cerrno>
#include <unistd.h>

namespace host {

namespace {

constexpr size_t buffer_size = 64 * 1024;

}

FdSink::FdSink(int fd) : fd_(fd) { buffer_.reserve(buffer_size); }

bool FdSink::write(const void* data, size_t size)
{
    if (error_)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (buffer_.size() + size > buffer_size && !flush())
        return false;
    if (size >= buffer_size)
        return write_out(bytes, size);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return true;
}

bool FdSink::flush()
{
    if (error_)
        return false;
    bool ok = write_out(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

// A write cut short by a signal is tried again; one that writes nothing with no error (which
// a regular file never does) counts as an I/O error rather than a loop.
bool FdSink::write_out(const unsigned char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::string FdSink::reason() const { return errno_text(error_); }

}
