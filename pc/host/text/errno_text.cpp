// SPDX-License-Identifier: MIT
#include "errno_text.h"

#include <cstring>

namespace host {

// GNU strerror_r: the text, in the buffer given or one of the C library's own.
std::string errno_text(int error)
{
    char text[256];
    return strerror_r(error, text, sizeof text);
}

}
