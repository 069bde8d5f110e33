// SPDX-License-Identifier: MIT
// What libraries print on standard error while SDL looks for a display (Xlib's reason for a
// refused connection, libwayland's complaints), kept instead of shown: quoren says in its own
// words what went wrong, with the library's reason in it.
#pragma once

#include <string>

namespace host::window {

class CapturedStderr {
public:
    CapturedStderr();
    ~CapturedStderr() { finish(); }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Gives standard error back and returns the lines written to it meanwhile, joined by "; ".
    std::string finish();

private:
    int file_ = -1, saved_ = -1;
};

}
