#pragma once
// For an X server that repeats a held key as a release and a press. SDL 1.2
// drops such a pair only when it finds the press already queued behind the
// release, so on a busy machine a held key would seem let go and pressed
// again. While on, a keyboard key's release is held back until the X server
// has said whether the key is still down: it sends the pair's press before
// that answer, so a key still down is a repeat, and neither the release nor
// the press that follows reaches the game.
#include <SDL.h>
#include <vector>

#include "engine/x_keyboard.h"

namespace ReleaseHoldBack {

void start(bool on);
bool isOn();

// What an event from SDL's queue hands on now, in order: nothing for a
// release that waits or a repeat's press.
std::vector<SDL_Event> filter(const SDL_Event& event);

using KeyReader = bool (*)(XKeyboard::KeysDown& down);
// Once the queue is drained: the waiting releases of keys the X server has up,
// oldest first. Every waiting release goes when the server cannot be asked.
std::vector<SDL_Event> due(KeyReader readKeys = XKeyboard::readKeysDown);

} // namespace ReleaseHoldBack
