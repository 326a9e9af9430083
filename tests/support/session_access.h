#pragma once
// A test's hands on the one session screen: the fields no player can set
// directly, and what the session tells the actors on each update (its arena,
// this machine's role and slot), so a test can update an actor itself.
#include <cstdint>

#include "game/engine_screen.h"
#include "game/play_context.h"

class Map;

// The session screen names this as its friend for tests and tools.
struct EngineScreenAccess {
    static void setLocalPlayerId(EngineScreen& screen, int32_t slot) {
        screen.localPlayerId = slot;
    }
    static void setStarted(EngineScreen& screen, bool started) { screen.started = started; }
    // The keys the session would hand the update now, with the rest.
    static PlayContext playContext(EngineScreen& screen) {
        screen.gatherHeldKeys();
        return screen.playContext();
    }
};

// The running session's arena; stops the test without one.
Map& sessionMap();
// The running session's arena, or null.
Map* sessionArena();
// What the running session tells the roster and the herd this update.
PlayContext sessionPlay();
