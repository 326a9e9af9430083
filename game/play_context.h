#pragma once
// What the session tells the roster and the herd on each update, and they
// tell each helicopter and bull, instead of every actor reaching for it: the
// arena, the part this machine plays, the slot it flies, and the keys its
// computer pilots hold.
#include <cstdint>

#include "game/held_keys.h"

class Map;
class Player;

enum GameRole : int32_t {
    ROLE_LOCAL = 0,  // one machine, four helicopters
    ROLE_HOST = 1,   // the authority of a network game
    ROLE_JOINED = 2, // a machine that joined a host
};

// "local", "hosted" or "joined", as the trace and the replays' names say it.
inline const char* gameKindName(GameRole role) {
    return role == ROLE_HOST ? "hosted" : role == ROLE_JOINED ? "joined" : "local";
}

struct PlayContext {
    Map& map;
    GameRole role = ROLE_LOCAL;
    // The slot this machine flies in a hosted or joined game, -1 for none.
    int32_t localSlot = -1;
    // The helicopters the computer flies on this machine, and their keys in
    // this update; null for none.
    const PilotKeys* pilots = nullptr;
    // What every slot holds in this update, filled by the session before it;
    // null holds nothing.
    const SlotKeys* keys = nullptr;
    // The roster's helicopters by slot (null for an empty slot), so a bull
    // sees them without reaching for the roster; null for no helicopters.
    Player* const* helicopters = nullptr;

    // Only the host, or the one machine of a local game, steers the bulls,
    // judges their collisions and decides the rounds.
    bool isAuthority() const { return role != ROLE_JOINED; }
    Player* helicopter(int32_t slot) const {
        return helicopters != nullptr && slot >= 0 && slot < SlotKeys::SLOTS ? helicopters[slot]
                                                                             : nullptr;
    }
    bool isPilotFlown(int32_t slot) const { return pilots != nullptr && pilots->flies(slot); }
    // In a hosted or joined game each machine flies only its own helicopter,
    // and a host also those of its pilots.
    bool flies(int32_t slot) const {
        return role == ROLE_LOCAL || slot == localSlot || isPilotFlown(slot);
    }
};
