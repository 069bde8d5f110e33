// SPDX-License-Identifier: MIT
// Standard error sent to /dev/null for as long as it lives. Libraries that SDL loads while
// it looks for a display print their own complaints there (libwayland about XDG_RUNTIME_DIR,
// Xlib about a display it cannot open); quoren says in its own words what went wrong.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace host::window {

class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0)
            return;
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_ >= 0)
            dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStderr()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}
