#pragma once
// For every tile of the arena, how many seconds until a bull may stand on it:
// a charge runs on in its line to the first wall, a walking bull steps on
// (turning aside or at walls), and a bull that comes to rest charges down any
// clear row or column, so every tile in such a line is threatened from then.
// Built from what a player sees; the storage follows the arena's size and is
// reused from one build to the next.
#include <cstdint>
#include <vector>

#include "game/arena_sight.h"

struct Foresight {
    int restPoints = 2;   // how many coming rests of a walking bull are foreseen
    double horizon = 1.0; // seconds; anything later counts as never
};

class ThreatField {
  public:
    void build(const ArenaSight& sight, const Foresight& foresight);

    // Seconds until a bull may be on the tile; the horizon or more for none.
    // Tiles outside the grid are never safe for a pilot to use.
    double at(int32_t x, int32_t y) const;
    double getHorizon() const { return horizon; }

  private:
    void reset(const Map& arena, double seconds);
    void mark(int32_t x, int32_t y, double seconds);
    void markBull(const BullSight& bull, int restPoints);
    void markCharge(const BullSight& bull, int32_t dx, int32_t dy);
    void markWalk(const BullSight& bull, int32_t dx, int32_t dy, int restPoints);
    void markRest(int32_t x, int32_t y, double seconds);
    void markLines(int32_t x, int32_t y, double seconds);

    const Map* map = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    double horizon = 0.0;
    std::vector<float> seconds; // column-major like the arena
};
