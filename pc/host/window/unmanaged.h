// SPDX-License-Identifier: MIT
// Fullscreen on an X display where no window manager runs (a kiosk, `xinit quoren`): SDL asks
// for it with _NET_WM_STATE, which only a window manager honours, and then takes the window
// to be as large as the screen while it stays as it was. There the program places the window
// itself.
#pragma once

#include <SDL.h>

namespace host::window {

// Where the window is on X and no window manager runs, places the X window over the whole of
// its screen when it is fullscreen, else at `windowed` (where it was before), and SDL learns
// its size from the server as from a window manager.
void place_unmanaged(SDL_Window* window, const SDL_Rect& windowed);

}
