#include "game/threat_field.h"

#include <algorithm>

namespace {

constexpr double WALK_SPEED = 2.5;   // tiles a second
constexpr double CHARGE_SPEED = 7.0; // tiles a second
// A fast bull turned during its charge runs at twice the speed; the pilot
// cannot tell which were turned, so it expects the worst of every one.
constexpr double THRUSTER_SPEED = 14.0;
constexpr int32_t FAST_THRUSTERS_KIND = 4;
// A bull's nearest tile changes halfway through a step.
constexpr double HALF_STEP = 0.5;

bool isUnit(int32_t dx, int32_t dy) {
    return (dx != 0) != (dy != 0);
}

} // namespace

void ThreatField::reset(const Map& arena, double limit) {
    map = &arena;
    width = arena.getWidth();
    height = arena.getHeight();
    horizon = limit;
    seconds.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                   static_cast<float>(limit));
}

void ThreatField::build(const ArenaSight& sight, const Foresight& foresight) {
    if (sight.map == nullptr)
        return;
    reset(*sight.map, foresight.horizon);
    for (size_t i = 0; i < sight.bullCount; ++i)
        markBull(sight.bulls[i], foresight.restPoints);
}

double ThreatField::at(int32_t x, int32_t y) const {
    if (map == nullptr || x < 0 || y < 0 || x >= width || y >= height)
        return 0.0;
    return seconds[static_cast<size_t>(x) * height + y];
}

void ThreatField::mark(int32_t x, int32_t y, double when) {
    if (x < 0 || y < 0 || x >= width || y >= height || when >= horizon)
        return;
    float& slot = seconds[static_cast<size_t>(x) * height + y];
    slot = std::min(slot, static_cast<float>(std::max(0.0, when)));
}

void ThreatField::markBull(const BullSight& bull, int restPoints) {
    mark(bull.nearestX, bull.nearestY, 0.0);
    int32_t dx = bull.dirX, dy = bull.dirY;
    if (!isUnit(dx, dy)) {
        dx = bull.headingX;
        dy = bull.headingY;
    }
    if (!isUnit(dx, dy)) {
        markRest(bull.tileX, bull.tileY, 0.0);
        return;
    }
    if (bull.charging)
        markCharge(bull, dx, dy);
    else
        markWalk(bull, dx, dy, restPoints);
}

// Straight on to the wall at charging speed; there the charge ends, and the
// bull turns aside and may charge again from that tile.
void ThreatField::markCharge(const BullSight& bull, int32_t dx, int32_t dy) {
    const double speed = bull.kind == FAST_THRUSTERS_KIND ? THRUSTER_SPEED : CHARGE_SPEED;
    const double done = std::max(0.0, static_cast<double>(bull.progress));
    int32_t x = bull.tileX, y = bull.tileY;
    for (int32_t k = 1;; ++k) {
        const int32_t nx = x + dx, ny = y + dy;
        const double reach = (k - HALF_STEP - done) / speed;
        if (reach >= horizon)
            return;
        if (!map->isFree(nx, ny) || !map->inBounds(nx, ny)) {
            markRest(x, y, (k - 1 - done) / speed);
            return;
        }
        mark(nx, ny, reach);
        x = nx;
        y = ny;
    }
}

// The walk to the next tile, then each foreseen rest: a charge down any clear
// line, a turn to either side, or on straight.
void ThreatField::markWalk(const BullSight& bull, int32_t dx, int32_t dy, int restPoints) {
    int32_t x = bull.tileX, y = bull.tileY;
    double when = 0.0;
    if (bull.dirX != 0 || bull.dirY != 0) {
        const double left = 1.0 - bull.progress;
        x += dx;
        y += dy;
        mark(x, y, (left - HALF_STEP) / WALK_SPEED);
        when = left / WALK_SPEED;
    }
    for (int rest = 0; rest < restPoints; ++rest) {
        markRest(x, y, when);
        if (!map->isFree(x + dx, y + dy))
            return;
        x += dx;
        y += dy;
        mark(x, y, when + HALF_STEP / WALK_SPEED);
        when += 1.0 / WALK_SPEED;
    }
}

void ThreatField::markRest(int32_t x, int32_t y, double when) {
    markLines(x, y, when);
    const double aside = when + HALF_STEP / WALK_SPEED;
    mark(x + 1, y, aside);
    mark(x - 1, y, aside);
    mark(x, y + 1, aside);
    mark(x, y - 1, aside);
}

// Whoever stands in a clear line of a resting bull draws its charge.
void ThreatField::markLines(int32_t x, int32_t y, double when) {
    static const int32_t STEPS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& step : STEPS) {
        for (int32_t m = 1;; ++m) {
            const int32_t lx = x + step[0] * m, ly = y + step[1] * m;
            const double reach = when + (m - HALF_STEP) / CHARGE_SPEED;
            if (reach >= horizon || !map->inBounds(lx, ly) || !map->isFree(lx, ly))
                break;
            mark(lx, ly, reach);
        }
    }
}
