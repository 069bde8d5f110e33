// SPDX-License-Identifier: MIT
// What an X window shows, read back from the X server.
#pragma once

#include "shot.h"

#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test {

// The window's pixels as they are once the server has done all that was asked of it; empty
// when the window is gone.
inline Shot shot(Display* display, const std::string& window)
{
    Shot s;
    Window w = Window(std::stoul(window));
    XWindowAttributes a;
    XSync(display, False);
    if (!XGetWindowAttributes(display, w, &a))
        return s;
    XImage* img = XGetImage(display, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img)
        return s;
    s.w = a.width;
    s.h = a.height;
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++)
            s.px.push_back(uint32_t(XGetPixel(img, x, y)) & 0xffffff);
    XDestroyImage(img);
    return s;
}

}
