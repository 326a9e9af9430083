#include "engine/x_keyboard.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>

namespace {

// SDL's own connection to the X server, the one its key events come by: the
// server's repeat setting is per connection.
bool sdlDisplay(SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 &&
           info.info.x11.display != nullptr;
}

} // namespace

namespace XKeyboard {

Repeat askForPressesOnly() {
    SDL_SysWMinfo info;
    if (!sdlDisplay(info))
        return Repeat::NO_X_DISPLAY;
    Bool supported = False;
    info.info.x11.lock_func();
    XkbSetDetectableAutoRepeat(info.info.x11.display, True, &supported);
    info.info.x11.unlock_func();
    return supported ? Repeat::PRESSES_ONLY : Repeat::RELEASE_AND_PRESS;
}

bool readKeysDown(KeysDown& down) {
    SDL_SysWMinfo info;
    if (!sdlDisplay(info))
        return false;
    char keys[32];
    info.info.x11.lock_func();
    XQueryKeymap(info.info.x11.display, keys);
    info.info.x11.unlock_func();
    down.reset();
    for (int code = 0; code < 256; ++code)
        down[code] = (keys[code / 8] >> (code % 8)) & 1;
    return true;
}

} // namespace XKeyboard
