#include "engine/release_hold_back.h"

#include <algorithm>

#include "engine/input_manager.h"

namespace {

bool on = false;
std::vector<SDL_Event> waiting; // releases, oldest first
// Keys found still down, whose pair's press SDL is about to hand over. The
// server's answer came after that press, so the next drain of the queue reads
// it: one not seen by then never comes.
std::vector<Uint8> repeatPresses;

bool isKeyboardKey(const SDL_Event& event, Uint8 type) {
    return event.type == type && event.key.which == InputManager::KEYBOARD_DEVICE;
}

bool takeOut(std::vector<Uint8>& codes, Uint8 code) {
    const auto found = std::find(codes.begin(), codes.end(), code);
    if (found == codes.end())
        return false;
    codes.erase(found);
    return true;
}

std::vector<SDL_Event>::iterator findWaiting(Uint8 code) {
    return std::find_if(waiting.begin(), waiting.end(), [code](const SDL_Event& release) {
        return release.key.keysym.scancode == code;
    });
}

// A press of a key whose release waits, read in the same drain: the key is
// down again either way, so it stays held.
std::vector<SDL_Event> keyPress(const SDL_Event& event) {
    const Uint8 code = event.key.keysym.scancode;
    if (takeOut(repeatPresses, code))
        return {};
    const auto release = findWaiting(code);
    if (release == waiting.end())
        return {event};
    waiting.erase(release);
    return {};
}

} // namespace

namespace ReleaseHoldBack {

void start(bool turnOn) {
    on = turnOn;
    waiting.clear();
    repeatPresses.clear();
}

bool isOn() {
    return on;
}

std::vector<SDL_Event> filter(const SDL_Event& event) {
    if (!on)
        return {event};
    if (isKeyboardKey(event, SDL_KEYUP)) {
        takeOut(repeatPresses, event.key.keysym.scancode);
        waiting.push_back(event);
        return {};
    }
    if (isKeyboardKey(event, SDL_KEYDOWN))
        return keyPress(event);
    return {event};
}

std::vector<SDL_Event> due(KeyReader readKeys) {
    repeatPresses.clear();
    if (waiting.empty())
        return {};
    XKeyboard::KeysDown down;
    const bool known = readKeys(down);
    std::vector<SDL_Event> released;
    for (const SDL_Event& release : waiting) {
        const Uint8 code = release.key.keysym.scancode;
        if (known && down[code])
            repeatPresses.push_back(code);
        else
            released.push_back(release);
    }
    waiting.clear();
    return released;
}

} // namespace ReleaseHoldBack
