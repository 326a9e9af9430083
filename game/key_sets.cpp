#include "game/key_sets.h"

#include "engine/check.h"
#include "engine/input_manager.h"

// Slots 0..3 fly the helicopters of a local game; slot 3 is an inverted T on
// the keypad around 3 (6 above, 2 left, Enter right). Slot 4 is the one set
// every machine of a hosted or joined game uses.
const KeySet KEY_SETS[CONTROL_SLOTS] = {
    // up, down, left, right, taunt, dodge
    {SDLK_w, SDLK_s, SDLK_a, SDLK_d, SDLK_LSHIFT, SDLK_LCTRL},
    {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_RSHIFT, SDLK_RCTRL},
    {SDLK_i, SDLK_k, SDLK_j, SDLK_l, SDLK_h, SDLK_n},
    {SDLK_KP6, SDLK_KP3, SDLK_KP2, SDLK_KP_ENTER, SDLK_KP7, SDLK_KP4},
    {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_LSHIFT, SDLK_LCTRL},
};

const KeyRole KEY_ROLES[KEY_ROLES_PER_SET] = {
    {"up", &KeySet::up},       {"down", &KeySet::down},   {"left", &KeySet::left},
    {"right", &KeySet::right}, {"taunt", &KeySet::taunt}, {"dodge", &KeySet::dodge},
};

namespace {

KeySet keySets[CONTROL_SLOTS] = {KEY_SETS[0], KEY_SETS[1], KEY_SETS[2], KEY_SETS[3], KEY_SETS[4]};

} // namespace

namespace KeySets {

const KeySet& get(int controlSlot) {
    INV_CHECK(controlSlot >= 0 && controlSlot < CONTROL_SLOTS, "keysets");
    return keySets[controlSlot];
}

void set(int controlSlot, const KeySet& keys) {
    INV_CHECK(controlSlot >= 0 && controlSlot < CONTROL_SLOTS, "keysets");
    keySets[controlSlot] = keys;
}

void reset() {
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
        keySets[slot] = KEY_SETS[slot];
}

HeldKeys heldNow(int controlSlot) {
    const KeySet& set = get(controlSlot);
    HeldKeys keys;
    keys.up = InputManager::isKeyHeld(set.up);
    keys.down = InputManager::isKeyHeld(set.down);
    keys.left = InputManager::isKeyHeld(set.left);
    keys.right = InputManager::isKeyHeld(set.right);
    keys.taunt = InputManager::isKeyHeld(set.taunt);
    keys.dodge = InputManager::isKeyHeld(set.dodge);
    return keys;
}

} // namespace KeySets
