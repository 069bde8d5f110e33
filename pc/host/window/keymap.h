// SPDX-License-Identifier: MIT
// Window key events as DOS characters, with the table every screen shares.
#pragma once

#include <SDL.h>
#include <string>

namespace host::window {

// The characters a key press gives, or none (text comes with SDL_TEXTINPUT instead).
std::string chars_of(SDL_Keycode key, Uint16 mod);

// The characters of SDL_TEXTINPUT text; none while Ctrl or left Alt is held, since the key
// press gave them already.
std::string chars_of_text(const char* utf8, Uint16 mod);

}
