// SPDX-License-Identifier: MIT
#include "errno_text.h"

#include <cstring>
#include <string>

namespace host {

namespace {

// glibc's strerror_r (GNU) returns the text, in the buffer given or one of its own; the web
// build's C library (XSI) returns 0 and fills the buffer.
[[maybe_unused]] const char* text_of(const char* gnu, const char*) { return gnu; }
[[maybe_unused]] const char* text_of(int xsi, const char* buffer) { return xsi == 0 ? buffer : ""; }

}

std::string errno_text(int error)
{
    char text[256] = "";
    std::string s = text_of(strerror_r(error, text, sizeof text), text);
    return s.empty() ? "error " + std::to_string(error) : s;
}

}
