// SPDX-License-Identifier: MIT
#include "keymap.h"

#include "keys/keys.h"

namespace host::window {

using keys::Named;

// Key presses and text events take separate routes to the characters of the keys module. chars_of
// answers for the named keys and for letters with Ctrl or left Alt; chars_of_text takes the rest
// and gives nothing while those modifiers are held.
std::string chars_of(SDL_Keycode key, Uint16 mod)
{
    // Right Alt is AltGr on many keyboards: its characters come as text.
    bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_LALT;
    // SDL's letter keycodes are the lower-case ASCII codes, so the cast keeps them. Ctrl wins when
    // both are held.
    if (key >= SDLK_a && key <= SDLK_z && (ctrl || alt))
        return ctrl ? keys::with_ctrl(char(key)) : keys::with_alt(char(key));
    // Needs f1 to f12 in unbroken order in Named: F3 is f1 + 2.
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return keys::chars(Named(int(Named::f1) + key - SDLK_F1));
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return keys::chars(Named::enter);
    case SDLK_ESCAPE: return keys::chars(Named::escape);
    case SDLK_BACKSPACE: return keys::chars(Named::backspace);
    case SDLK_TAB: return keys::chars(Named::tab);
    case SDLK_HOME: return keys::chars(Named::home);
    case SDLK_UP: return keys::chars(Named::up);
    case SDLK_PAGEUP: return keys::chars(Named::pgup);
    case SDLK_LEFT: return keys::chars(Named::left);
    case SDLK_RIGHT: return keys::chars(Named::right);
    case SDLK_END: return keys::chars(Named::end);
    case SDLK_DOWN: return keys::chars(Named::down);
    case SDLK_PAGEDOWN: return keys::chars(Named::pgdn);
    case SDLK_INSERT: return keys::chars(Named::ins);
    case SDLK_DELETE: return keys::chars(Named::del);
    default: return {};
    }
}

std::string chars_of_text(const char* utf8, Uint16 mod)
{
    if (mod & (KMOD_CTRL | KMOD_LALT))
        return {};
    return keys::from_utf8(utf8);
}

}
