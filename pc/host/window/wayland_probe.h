// SPDX-License-Identifier: MIT
// A Wayland compositor looked at before SDL is let near it. SDL 2 writes through the
// compositor's seat as it starts and crashes where there is none (weston's headless backend
// has no input devices, so no seat): the globals the compositor offers are read first, with
// libwayland itself.
#pragma once

#include <string>

namespace host::window {

// Why no window can work on the Wayland display SDL would connect to (WAYLAND_DISPLAY, or
// wayland-0), or empty where it can, or where no connection was made: SDL then says why.
std::string wayland_shortfall();

}
