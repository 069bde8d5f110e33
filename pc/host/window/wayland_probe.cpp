// SPDX-License-Identifier: MIT
#include "wayland_probe.h"

#include <SDL.h>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

namespace host::window {

namespace {

struct Proxy;
struct Interface;
struct RegistryListener {
    void (*global)(void* data, Proxy* registry, uint32_t name, const char* interface, uint32_t version);
    void (*global_remove)(void* data, Proxy* registry, uint32_t name);
};

// libwayland's calls, looked up in the library SDL itself loads, so nothing more is linked.
struct Client {
    Proxy* (*connect)(const char*) = nullptr;
    void (*disconnect)(Proxy*) = nullptr;
    int (*roundtrip)(Proxy*) = nullptr;
    Proxy* (*marshal_constructor)(Proxy*, uint32_t, const Interface*, ...) = nullptr;
    int (*add_listener)(Proxy*, void (**)(void), void*) = nullptr;
    void (*destroy)(Proxy*) = nullptr;
    const Interface* registry = nullptr;

    bool load()
    {
        void* so = SDL_LoadObject("libwayland-client.so.0");
        if (!so)
            return false;
        auto get = [&](auto& f, const char* name) {
            return (f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(SDL_LoadFunction(so, name))) != nullptr;
        };
        return get(connect, "wl_display_connect") && get(disconnect, "wl_display_disconnect") &&
               get(roundtrip, "wl_display_roundtrip") && get(marshal_constructor, "wl_proxy_marshal_constructor") &&
               get(add_listener, "wl_proxy_add_listener") && get(destroy, "wl_proxy_destroy") &&
               get(registry, "wl_registry_interface");
    }
};

constexpr uint32_t get_registry = 1;  // wl_display's request number

void on_global(void* data, Proxy*, uint32_t, const char* interface, uint32_t)
{
    static_cast<std::set<std::string>*>(data)->insert(interface);
}

void on_global_remove(void*, Proxy*, uint32_t) {}

}

std::string wayland_shortfall()
{
    Client wl;
    if (!wl.load())
        return "";
    Proxy* display = wl.connect(nullptr);
    if (!display)
        return "";
    std::set<std::string> globals;
    static const RegistryListener listener{on_global, on_global_remove};
    Proxy* registry = wl.marshal_constructor(display, get_registry, wl.registry, nullptr);
    bool read = registry &&
                wl.add_listener(registry, reinterpret_cast<void (**)(void)>(const_cast<RegistryListener*>(&listener)),
                                &globals) == 0 &&
                wl.roundtrip(display) >= 0;
    if (registry)
        wl.destroy(registry);
    wl.disconnect(display);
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
