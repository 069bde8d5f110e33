// SPDX-License-Identifier: MIT
#include "captured_stderr.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace host::window {

CapturedStderr::CapturedStderr()
{
    std::fflush(stderr);
    file_ = memfd_create("quoren-stderr", MFD_CLOEXEC);
    if (file_ < 0)
        return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(file_, STDERR_FILENO) < 0) {
        close(file_);
        file_ = -1;
    }
}

std::string CapturedStderr::finish()
{
    if (file_ < 0)
        return {};
    std::fflush(stderr);
    // Standard error cannot be given back any other way: there is nothing more to try.
    (void)dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::string text;
    char buf[4096];
    // Only the start: a library that printed pages has said what matters first.
    for (ssize_t n; text.size() < 4096 && (n = pread(file_, buf, sizeof buf, off_t(text.size()))) > 0;)
        text.append(buf, size_t(n));
    close(file_);
    file_ = saved_ = -1;
    std::string lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty())
            lines += (lines.empty() ? "" : "; ") + line;
    }
    return lines;
}

}
