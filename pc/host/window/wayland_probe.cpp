// SPDX-License-Identifier: MIT
#include "wayland_probe.h"

#include <set>
#include <string>
#include <wayland-client.h>

namespace host::window {

namespace {

// Opens a short-lived Wayland connection of its own, gathers the names of the globals the
// compositor announces, and reports the first one a window needs that is absent. The listener
// fills the set during a single roundtrip, and the connection is closed before the names are
// judged, which works because the set holds copies.
void on_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    static_cast<std::set<std::string>*>(data)->insert(interface);
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener listener{on_global, on_global_remove};

}

std::string wayland_shortfall()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return "";
    std::set<std::string> globals;
    wl_registry* registry = wl_display_get_registry(display);
    // The roundtrip returns once the compositor has answered everything asked before it, so the
    // globals it had at that point are in the set.
    bool read =
        registry && wl_registry_add_listener(registry, &listener, &globals) == 0 && wl_display_roundtrip(display) >= 0;
    if (registry)
        wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!read)
        return "";
    // What SDL needs to start, and to make a window the compositor shows.
    struct Need {
        const char* global;
        const char* what;
    } needs[] = {{"wl_seat", "no seat (no keyboard or pointer), without which SDL cannot start"},
                 {"wl_compositor", "no wl_compositor to make a window's surface with"},
                 {"xdg_wm_base", "no xdg_wm_base, so SDL cannot show a window there"}};
    for (const Need& n : needs)
        if (!globals.count(n.global))
            return std::string("the compositor offers ") + n.what;
    return "";
}

}
