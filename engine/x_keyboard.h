#pragma once
// What the X server knows of the keyboard and SDL 1.2 does not tell: a key
// repeated while it is held, and which keys are down while the window does
// not have the keyboard.
#include <bitset>

namespace XKeyboard {

// X key codes, which SDL gives as a key's scancode on X.
using KeysDown = std::bitset<256>;

enum class Repeat {
    NO_X_DISPLAY,
    // The server repeats a held key with presses alone, which SDL drops.
    PRESSES_ONLY,
    // The server cannot: it sends each repeat as a release and a press at
    // the same server time.
    RELEASE_AND_PRESS,
};

// Once the window is open: asks the X server to repeat held keys with
// presses alone, and says what it does.
Repeat askForPressesOnly();

// The keys that are down on the X server now, wherever its keyboard goes;
// false when there is no X display to ask.
bool readKeysDown(KeysDown& down);

} // namespace XKeyboard
