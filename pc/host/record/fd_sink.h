// SPDX-License-Identifier: MIT
// Bytes written in full to a descriptor the caller keeps open, gathered into large writes. The
// first failure is kept with its errno and every later write does nothing, so an encoder's
// output callback can report it at once, and its last write is checked like any other.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

class FdSink {
public:
    explicit FdSink(int fd);
    // False once any write has failed.
    bool write(const void* data, size_t size);
    bool flush();
    // The errno of the first failure, or 0.
    int error() const { return error_; }
    // The system's reason for the first failure.
    std::string reason() const;

private:
    bool write_out(const unsigned char* data, size_t size);

    int fd_;
    std::vector<unsigned char> buffer_;
    int error_ = 0;
};

}
