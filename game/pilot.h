#pragma once
// A computer pilot: each update it decides which of its helicopter's keys are
// held, from what a player sees of the game. It keeps out of the lines that
// bulls charge down, dodges a charge it cannot escape (away from walls, the
// way the bull can run on), places itself between bulls so that they charge
// into each other, and taunts when no bull is near. Its levels differ by how
// soon it reacts and how far ahead it looks. Its random choices come from its
// own generator, never from the game's.
#include <cstdint>
#include <random>

#include "game/arena_sight.h"
#include "game/held_keys.h"
#include "game/pilot_level.h"
#include "game/threat_field.h"

class Pilot {
  public:
    Pilot(PilotLevel level, uint32_t seed);

    // The keys held in this update for the helicopter in the slot.
    HeldKeys decide(const ArenaSight& sight, int32_t slot, double dt);
    PilotLevel getLevel() const { return level; }

    // What the pilot is about, for tests and the trace.
    enum Intent { HOLD, MOVE, DODGE, TAUNT };
    Intent getIntent() const { return intent; }
    int32_t getTargetX() const { return targetX; }
    int32_t getTargetY() const { return targetY; }
    int32_t getDodgeX() const { return dodgeX; }
    int32_t getDodgeY() const { return dodgeY; }

  private:
    struct Arrival {
        double seconds = 0.0;
        int32_t dx = 0, dy = 0; // the bull's travel as it reaches the tile
        bool valid = false;
        bool charging = false; // it comes charging, not walking
        size_t bull = 0;       // its place in the sight
    };

    struct Tile {
        int32_t x = 0, y = 0;
    };
    // Here and the four neighbours.
    static constexpr int MAX_NEXT_TILES = 5;
    // Places in the list of next tiles, -1 for none.
    struct TileChoice {
        int safe = -1;
        int any = -1;
    };

    void plan(const ArenaSight& sight, const HelicopterSight& own, int32_t slot);
    int nextTiles(const HelicopterSight& own, Tile tiles[MAX_NEXT_TILES]) const;
    double tileValue(Tile here, Tile tile) const;
    TileChoice chooseTile(const ArenaSight& sight, int32_t slot, Tile here, const Tile tiles[],
                          int count);
    void makeFor(const ArenaSight& sight, Tile here, Tile tile, bool atRest);
    double survival(int32_t x, int32_t y, double when, int depth) const;
    double placeScore(const ArenaSight& sight, int32_t self, int32_t x, int32_t y) const;
    bool walkable(int32_t x, int32_t y) const;
    bool chooseDodge(const ArenaSight& sight, int32_t x, int32_t y, bool cornered);
    int earliestArrivals(const ArenaSight& sight, int32_t x, int32_t y, Arrival& first,
                         Arrival& second) const;
    double dodgeScore(const ArenaSight& sight, size_t turned, int32_t x, int32_t y, int32_t dx,
                      int32_t dy) const;
    bool isQuiet(const ArenaSight& sight, int32_t x, int32_t y) const;
    HeldKeys keysFor(const HelicopterSight& own) const;
    double jitter(double span);

    PilotLevel level;
    double reaction;
    int depth;
    Foresight foresight;
    std::mt19937 random;
    ThreatField field;
    const Map* map = nullptr;

    double replanTimer = 0.0;
    Intent intent = HOLD;
    int32_t targetX = 0, targetY = 0;
    int32_t dodgeX = 0, dodgeY = 0;
};
