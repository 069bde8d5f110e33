// SPDX-License-Identifier: MIT
// The system's words for an errno value ("No space left on device"), safe to ask for on any
// thread, unlike strerror, whose buffer threads share.
#pragma once

#include <string>

namespace host {

std::string errno_text(int error);

}
