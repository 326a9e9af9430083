#include "engine/input_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/trace.h"
#include "engine/x_keyboard.h"

namespace {

// A held key, with the device its event came from.
struct HeldKey {
    Uint8 device;
    SDL_keysym key;
};

std::vector<SDL_keysym> keysPressed;
std::vector<HeldKey> keysHeld;
std::vector<SDL_keysym> keysReleased;

// With no window manager the keyboard goes with the pointer: while it is
// outside the window, a key let go reaches another window, never the game.
bool pointerAway = false;
Uint32 lastKeyboardReading = 0;

bool textActive = false;
std::string text;
bool textChanged = false;
int maxTextLength = -1;

bool holdsKey(const std::vector<SDL_keysym>& keys, SDLKey key) {
    return std::any_of(keys.begin(), keys.end(),
                       [key](const SDL_keysym& k) { return k.sym == key; });
}

bool holdsKey(const std::vector<HeldKey>& keys, SDLKey key) {
    return std::any_of(keys.begin(), keys.end(),
                       [key](const HeldKey& k) { return k.key.sym == key; });
}

void enterText(const SDL_keysym& key) {
    const unsigned c = key.unicode;
    const bool hasRoom = maxTextLength == -1 || static_cast<int>(text.size()) < maxTextLength;
    if (c >= 32 && c <= 126) {
        if (hasRoom) {
            text.push_back(static_cast<char>(c));
            textChanged = true;
        }
        return;
    }
    if (key.sym == SDLK_BACKSPACE) {
        if (!text.empty())
            text.pop_back();
        textChanged = true;
    }
}

// A key is told by its device and scancode: a keyboard key whatever symbol
// the layout gave it, a pad's key only by that pad.
std::vector<HeldKey>::iterator findHeld(const SDL_KeyboardEvent& event) {
    return std::find_if(keysHeld.begin(), keysHeld.end(), [&event](const HeldKey& k) {
        return k.device == event.which && k.key.scancode == event.keysym.scancode;
    });
}

// A key that is already held stays one record: a down whose release went to
// another window must not leave a second record that no release lifts.
void keyDown(const SDL_KeyboardEvent& event) {
    keysPressed.push_back(event.keysym);
    if (findHeld(event) == keysHeld.end())
        keysHeld.push_back(HeldKey{event.which, event.keysym});
    if (textActive)
        enterText(event.keysym);
}

void keyUp(const SDL_KeyboardEvent& event) {
    keysReleased.push_back(event.keysym);
    const auto held = findHeld(event);
    if (held != keysHeld.end())
        keysHeld.erase(held);
}

// Forgets the keyboard's held keys that the test picks. A pad's releases
// reach the game whichever window has the keyboard, so its keys stay.
template <typename Test> void forgetKeyboardKeys(Test forgets) {
    keysHeld.erase(std::remove_if(keysHeld.begin(), keysHeld.end(),
                                  [&forgets](const HeldKey& k) {
                                      return k.device == InputManager::KEYBOARD_DEVICE &&
                                             forgets(k.key);
                                  }),
                   keysHeld.end());
}

// Keys let go while another window has the keyboard never reach the game.
// Losing the keyboard forgets what was held. With no window manager the
// keyboard goes with the pointer and SDL tells no keyboard loss: while the
// pointer is away the X server's own keyboard is read (lettingGoOfKeysUp), and
// when the pointer (or the keyboard) comes back SDL has read the keyboard
// afresh from the X server: a key it finds up is let go here too.
void activeEvent(const SDL_ActiveEvent& active) {
    if ((active.state & SDL_APPMOUSEFOCUS) != 0)
        pointerAway = active.gain == 0;
    if (active.gain == 0 && (active.state & SDL_APPINPUTFOCUS) != 0) {
        forgetKeyboardKeys([](const SDL_keysym&) { return true; });
    } else if (active.gain != 0 && (active.state & (SDL_APPINPUTFOCUS | SDL_APPMOUSEFOCUS)) != 0) {
        int keyCount = 0;
        const Uint8* down = SDL_GetKeyState(&keyCount);
        forgetKeyboardKeys(
            [down, keyCount](const SDL_keysym& k) { return k.sym < keyCount && down[k.sym] == 0; });
    }
}

bool holdsKeyboardKeys() {
    return std::any_of(keysHeld.begin(), keysHeld.end(),
                       [](const HeldKey& k) { return k.device == InputManager::KEYBOARD_DEVICE; });
}

// While the pointer is away, the held keys the X server says are up are let
// go. A reading is a round trip to the server, so a loop that never rests
// reads it every few milliseconds, not on each of its thousands of passes.
void lettingGoOfKeysUp() {
    if (!pointerAway || !holdsKeyboardKeys())
        return;
    const Uint32 now = SDL_GetTicks();
    if (now - lastKeyboardReading < InputManager::KEYBOARD_READING_MS)
        return;
    lastKeyboardReading = now;
    XKeyboard::KeysDown down;
    if (!XKeyboard::readKeysDown(down))
        return;
    forgetKeyboardKeys([&down](const SDL_keysym& k) {
        if (down[k.scancode])
            return false;
        trace("%s let go while the pointer is away", SDL_GetKeyName(k.sym));
        return true;
    });
}

} // namespace

namespace InputManager {

void update() {
    keysPressed.clear();
    keysReleased.clear();
    textChanged = false;
    lettingGoOfKeysUp();
}

void handleEvent(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN)
        keyDown(event.key);
    else if (event.type == SDL_KEYUP)
        keyUp(event.key);
    else if (event.type == SDL_ACTIVEEVENT)
        activeEvent(event.active);
}

bool isKeyPressed(SDLKey key) {
    return holdsKey(keysPressed, key);
}
bool isKeyHeld(SDLKey key) {
    return holdsKey(keysHeld, key);
}
bool isKeyReleased(SDLKey key) {
    return holdsKey(keysReleased, key);
}
bool isKeyUp(SDLKey key) {
    return !isKeyHeld(key);
}

void startTextInput() {
    textActive = true;
    keysHeld.clear();
    SDL_EnableUNICODE(1);
}

void stopTextInput() {
    textActive = false;
    SDL_EnableUNICODE(0);
}

void resetText() {
    text.clear();
}
void setText(const char* value) {
    text = value != nullptr ? value : "";
    if (maxTextLength >= 0 && static_cast<int>(text.size()) > maxTextLength)
        text.resize(static_cast<size_t>(maxTextLength));
    textChanged = true;
}
const char* getText() {
    return text.c_str();
}
bool hasTextChanged() {
    return textChanged;
}
bool isTextInputActive() {
    return textActive;
}
void pasteText(const std::string& pasted) {
    const size_t first = pasted.find_first_not_of(" \t\r\n");
    if (!textActive || first == std::string::npos)
        return;
    const size_t last = pasted.find_last_not_of(" \t\r\n");
    for (size_t i = first; i <= last; ++i) {
        const unsigned char c = static_cast<unsigned char>(pasted[i]);
        const bool hasRoom = maxTextLength == -1 || static_cast<int>(text.size()) < maxTextLength;
        if (c < 32 || c > 126 || !hasRoom)
            continue;
        text.push_back(static_cast<char>(c));
        textChanged = true;
    }
}

void setMaxTextLength(int maxLength) {
    maxTextLength = maxLength;
}

} // namespace InputManager
