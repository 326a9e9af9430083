#pragma once
// The keys that fly the helicopters: the built-in sets and the ones in force,
// which the player's settings may have changed.
#include <SDL.h>

#include "game/held_keys.h"

// The six keys that fly one helicopter.
struct KeySet {
    SDLKey up;
    SDLKey down;
    SDLKey left;
    SDLKey right;
    SDLKey taunt;
    SDLKey dodge;
};

// Control slots 0..3 are the helicopters of a local game, 4 the one helicopter
// of every machine in a hosted or joined game.
constexpr int CONTROL_SLOTS = 5;
constexpr int NETWORK_CONTROL_SLOT = 4;
// The built-in keys, as the controls picture shows them.
extern const KeySet KEY_SETS[CONTROL_SLOTS];

// One key of a set by what it does, in the order of KeySet.
struct KeyRole {
    const char* name; // "up", "down", "left", "right", "taunt", "dodge"
    SDLKey KeySet::*key;
};
constexpr int KEY_ROLES_PER_SET = 6;
extern const KeyRole KEY_ROLES[KEY_ROLES_PER_SET];

namespace KeySets {

// The set in force for a control slot (0..CONTROL_SLOTS-1).
const KeySet& get(int controlSlot);
void set(int controlSlot, const KeySet& keys);
// Every slot back to its built-in keys.
void reset();
// What the keyboard (and the pads, which press its keys) holds of a slot's
// set in this pass: the session asks before the update, the rules never.
HeldKeys heldNow(int controlSlot);

} // namespace KeySets
