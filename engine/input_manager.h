#pragma once
// Keyboard state per pass of the main loop (pressed, held, released) and the
// text-entry buffer of the address window.
#include <SDL.h>
#include <string>

namespace InputManager {

// The device number of a key event: SDL gives 0 to every keyboard key; the
// keys that pads stand in for come from FIRST_PAD_DEVICE + the pad's index.
constexpr Uint8 KEYBOARD_DEVICE = 0;
constexpr Uint8 FIRST_PAD_DEVICE = 1;

// While the pointer is outside the window, how often the X server's keyboard
// is read for held keys let go elsewhere.
constexpr Uint32 KEYBOARD_READING_MS = 4;

// A new pass: forgets its presses and releases.
void update();
void handleEvent(const SDL_Event& event);

bool isKeyPressed(SDLKey key);
bool isKeyHeld(SDLKey key);
bool isKeyReleased(SDLKey key);
bool isKeyUp(SDLKey key);

void startTextInput();
void stopTextInput();
void resetText();
// Puts text in the buffer, as if typed (no longer than the maximum).
void setText(const char* value);
// Pasted text joins the typed text: its printable characters only, without
// the blanks and line ends around it, as long as the text has room.
void pasteText(const std::string& pasted);
const char* getText();
bool hasTextChanged();
bool isTextInputActive();
void setMaxTextLength(int maxLength);

} // namespace InputManager
