#pragma once
// What the session tells the roster and the herd on each update, and they
// tell each helicopter and bull, instead of every actor reaching for it: the
// arena, the part this machine plays, and the slot it flies.
#include <cstdint>

class Map;

enum GameRole : int32_t {
    ROLE_LOCAL = 0,  // one machine, four helicopters
    ROLE_HOST = 1,   // the authority of a network game
    ROLE_JOINED = 2, // a machine that joined a host
};

struct PlayContext {
    Map& map;
    GameRole role = ROLE_LOCAL;
    // The slot this machine flies in a hosted or joined game, -1 for none.
    int32_t localSlot = -1;

    // Only the host, or the one machine of a local game, steers the bulls,
    // judges their collisions and decides the rounds.
    bool isAuthority() const { return role != ROLE_JOINED; }
    // In a hosted or joined game each machine flies only its own helicopter.
    bool flies(int32_t slot) const { return role == ROLE_LOCAL || slot == localSlot; }
};
