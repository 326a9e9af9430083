#include "game/gamepads.h"

#include "engine/input_manager.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/player.h"
#include "net/network_link.h"

namespace {

constexpr int MAX_PADS = 8;
constexpr Sint16 DEAD_ZONE = 8000;
enum Control { PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT, PAD_BUTTON_A, PAD_BUTTON_B, CONTROL_COUNT };

struct PadState {
    int stickX = 0, stickY = 0;
    int hatX = 0, hatY = 0;
    bool button[2] = {false, false};
    // The key each control holds down now, so its release lifts that very key
    // even if the game changed state in between.
    SDLKey heldKey[CONTROL_COUNT] = {};
};

SDL_Joystick* joysticks[MAX_PADS] = {};
int opened = 0;
PadState pads[MAX_PADS];

// A stand-in key comes from a device of its own, one per pad (SDL numbers
// the keyboard 0 in every key event it makes), with the control as its
// scancode: releasing it never lifts a real key or another pad's key, and no
// keyboard key, whatever its scancode, lifts it.
Uint8 deviceFor(int pad) {
    return static_cast<Uint8>(InputManager::FIRST_PAD_DEVICE + pad);
}

SDLKey gameKey(int controlSlot, int control) {
    const KeySet& keys = KeySets::get(controlSlot);
    switch (control) {
    case PAD_UP:
        return keys.up;
    case PAD_DOWN:
        return keys.down;
    case PAD_LEFT:
        return keys.left;
    case PAD_RIGHT:
        return keys.right;
    case PAD_BUTTON_A:
        return keys.dodge;
    default:
        return keys.taunt;
    }
}

SDLKey menuKey(int control) {
    switch (control) {
    case PAD_UP:
        return SDLK_UP;
    case PAD_DOWN:
        return SDLK_DOWN;
    case PAD_BUTTON_A:
        return SDLK_RETURN;
    case PAD_BUTTON_B:
        return SDLK_ESCAPE;
    case PAD_LEFT:
        return SDLK_LEFT;
    case PAD_RIGHT:
        return SDLK_RIGHT;
    default:
        return SDLK_UNKNOWN;
    }
}

SDLKey keyFor(int pad, int control) {
    const EngineScreen* screen = getEngineScreen();
    if (screen == nullptr || screen->getState() != STATE_GAME)
        return pad == 0 ? menuKey(control) : SDLK_UNKNOWN;
    if (NetworkLink::isLocal())
        return pad < MAX_PLAYERS ? gameKey(pad, control) : SDLK_UNKNOWN;
    return pad == 0 ? gameKey(NETWORK_CONTROL_SLOT, control) : SDLK_UNKNOWN;
}

bool isDown(const PadState& state, int control) {
    const int x = state.stickX != 0 ? state.stickX : state.hatX;
    const int y = state.stickY != 0 ? state.stickY : state.hatY;
    switch (control) {
    case PAD_UP:
        return y < 0;
    case PAD_DOWN:
        return y > 0;
    case PAD_LEFT:
        return x < 0;
    case PAD_RIGHT:
        return x > 0;
    case PAD_BUTTON_A:
        return state.button[0];
    default:
        return state.button[1];
    }
}

SDL_Event keyEvent(Uint8 type, SDLKey key, int pad, int control) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.which = deviceFor(pad);
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = static_cast<Uint8>(control);
    return event;
}

// Emits a key event for every control whose state differs from the key it holds.
void emitChanges(int pad, std::vector<SDL_Event>& out) {
    PadState& state = pads[pad];
    for (int control = 0; control < CONTROL_COUNT; ++control) {
        const bool down = isDown(state, control);
        SDLKey& held = state.heldKey[control];
        if (!down && held != SDLK_UNKNOWN) {
            out.push_back(keyEvent(SDL_KEYUP, held, pad, control));
            held = SDLK_UNKNOWN;
        } else if (down && held == SDLK_UNKNOWN) {
            const SDLKey key = keyFor(pad, control);
            if (key != SDLK_UNKNOWN) {
                out.push_back(keyEvent(SDL_KEYDOWN, key, pad, control));
                held = key;
            }
        }
    }
}

int axisDirection(Sint16 value) {
    return value < -DEAD_ZONE ? -1 : value > DEAD_ZONE ? 1 : 0;
}

void applyHat(PadState& state, Uint8 hat) {
    state.hatX = (hat & SDL_HAT_RIGHT) ? 1 : (hat & SDL_HAT_LEFT) ? -1 : 0;
    state.hatY = (hat & SDL_HAT_DOWN) ? 1 : (hat & SDL_HAT_UP) ? -1 : 0;
}

// Updates the pad's state from the event; the pad's index, or -1 when the event is no pad's.
int applyEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_JOYAXISMOTION:
        if (event.jaxis.which >= MAX_PADS || event.jaxis.axis > 1)
            return -1;
        (event.jaxis.axis == 0 ? pads[event.jaxis.which].stickX : pads[event.jaxis.which].stickY) =
            axisDirection(event.jaxis.value);
        return event.jaxis.which;
    case SDL_JOYHATMOTION:
        if (event.jhat.which >= MAX_PADS || event.jhat.hat != 0)
            return -1;
        applyHat(pads[event.jhat.which], event.jhat.value);
        return event.jhat.which;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (event.jbutton.which >= MAX_PADS || event.jbutton.button > 1)
            return -1;
        pads[event.jbutton.which].button[event.jbutton.button] = event.type == SDL_JOYBUTTONDOWN;
        return event.jbutton.which;
    default:
        return -1;
    }
}

} // namespace

namespace Gamepads {

void open() {
    SDL_JoystickEventState(SDL_ENABLE);
    opened = SDL_NumJoysticks() < MAX_PADS ? SDL_NumJoysticks() : MAX_PADS;
    for (int i = 0; i < opened; ++i)
        joysticks[i] = SDL_JoystickOpen(i);
}

void close() {
    for (int i = 0; i < opened; ++i)
        if (joysticks[i] != nullptr && SDL_JoystickOpened(i))
            SDL_JoystickClose(joysticks[i]);
    opened = 0;
}

int count() {
    return opened;
}

std::vector<SDL_Event> translate(const SDL_Event& event) {
    std::vector<SDL_Event> keys;
    const int pad = applyEvent(event);
    if (pad >= 0)
        emitChanges(pad, keys);
    return keys;
}

} // namespace Gamepads
