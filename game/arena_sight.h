#pragma once
// What a player sees of a game in one update, and nothing more: the arena,
// every helicopter, and every bull's tile, motion, heading, kind and whether
// it charges. A computer pilot decides from this alone; it never reaches the
// random draws or a bull's own plans.
#include <cstddef>
#include <cstdint>

#include "game/map.h"

struct HelicopterSight {
    bool present = false;
    bool dead = false;
    int32_t tileX = 0, tileY = 0; // the tile it stands on or steps away from
    int32_t nearestX = 0, nearestY = 0;
    int32_t dirX = 0, dirY = 0;
    float progress = 0.0f;
    bool dodging = false; // in its one-second stance
    bool taunting = false;
};

struct BullSight {
    int32_t tileX = 0, tileY = 0;
    int32_t nearestX = 0, nearestY = 0;
    int32_t dirX = 0, dirY = 0;         // the step under way, (0, 0) at rest
    int32_t headingX = 0, headingY = 0; // the way it faces
    float progress = 0.0f;
    int32_t kind = 0;
    bool charging = false;
};

struct ArenaSight {
    const Map* map = nullptr;
    HelicopterSight helicopters[MAX_PLAYERS];
    const BullSight* bulls = nullptr;
    size_t bullCount = 0;
};
