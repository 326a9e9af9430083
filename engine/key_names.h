#pragma once
// Keys by the names SDL gives them (SDL_GetKeyName): "w", "left shift",
// "[6]" for the keypad's 6. SDL knows its names only once its video is up,
// and the settings are read before that, so the names are kept here too.
#include <SDL.h>
#include <string>

// SDL's name of the key; "unknown key" for a key SDL does not name.
const char* keyName(SDLKey key);
// The key of a name, in any mix of capitals; false (key untouched) for a name
// SDL does not give.
bool keyFromName(const std::string& name, SDLKey& key);
