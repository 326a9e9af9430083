#pragma once
// Keyboard state per pass of the main loop (pressed, held, released) and the
// text-entry buffer of the address window.
#include <SDL.h>

namespace InputManager {

void update();
void handleEvent(const SDL_Event& event);

bool isKeyPressed(SDLKey key);
bool isKeyHeld(SDLKey key);
bool isKeyReleased(SDLKey key);
bool isKeyUp(SDLKey key);

void startTextInput();
void stopTextInput();
void resetText();
const char* getText();
bool hasTextChanged();
bool isTextInputActive();
void setMaxTextLength(int maxLength);

} // namespace InputManager
