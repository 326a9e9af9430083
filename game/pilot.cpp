#include "game/pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

// A helicopter steps at 4 tiles a second: its nearest tile changes an eighth
// of a second into a step, and the step ends after a quarter.
constexpr double LEAVE_SECONDS = 0.125;
constexpr double STEP_SECONDS = 0.25;
constexpr double DODGE_SECONDS = 1.0;
// A stance is taken only for a bull this close in time, so that the bull
// surely arrives while it lasts.
constexpr double DODGE_WINDOW = 0.8;
// Another bull must not arrive before the stance is over and the pilot free.
constexpr double AFTER_DODGE_MARGIN = 0.15;
constexpr double WALK_SPEED = 2.5;
constexpr double CHARGE_SPEED = 7.0;
constexpr double THRUSTER_SPEED = 14.0;
constexpr int32_t FAST_THRUSTERS_KIND = 4;
constexpr int32_t QUIET_DISTANCE = 8; // tiles from its row and column
constexpr double TAUNT_CHANCE = 0.35;
constexpr int32_t LINE_RANGE = 14;
constexpr int32_t RUN_CAP = 10;
constexpr int32_t BAIT_DISTANCE = 3;

const int32_t STEPS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

int32_t signOf(int32_t value) {
    return (value > 0) - (value < 0);
}

struct LevelTraits {
    double reaction; // seconds between looks at the arena
    int depth;       // steps of its own it plans ahead
    Foresight foresight;
};

LevelTraits traitsOf(PilotLevel level) {
    switch (level) {
    case PilotLevel::EASY:
        return LevelTraits{0.45, 1, Foresight{1, 0.5}};
    case PilotLevel::HARD:
        return LevelTraits{0.05, 3, Foresight{3, 1.2}};
    case PilotLevel::NORMAL:
    default:
        return LevelTraits{0.15, 2, Foresight{2, 1.0}};
    }
}

double bullSpeed(const BullSight& bull) {
    if (!bull.charging)
        return WALK_SPEED;
    return bull.kind == FAST_THRUSTERS_KIND ? THRUSTER_SPEED : CHARGE_SPEED;
}

} // namespace

const char* pilotLevelName(PilotLevel level) {
    switch (level) {
    case PilotLevel::EASY:
        return "easy";
    case PilotLevel::HARD:
        return "hard";
    case PilotLevel::NORMAL:
    default:
        return "normal";
    }
}

bool parsePilotLevel(const char* text, PilotLevel& level) {
    for (PilotLevel each : {PilotLevel::EASY, PilotLevel::NORMAL, PilotLevel::HARD}) {
        if (text != nullptr && std::string_view(text) == pilotLevelName(each)) {
            level = each;
            return true;
        }
    }
    return false;
}

Pilot::Pilot(PilotLevel level, uint32_t seed) : level(level), random(seed) {
    const LevelTraits traits = traitsOf(level);
    reaction = traits.reaction;
    depth = traits.depth;
    foresight = traits.foresight;
}

double Pilot::jitter(double span) {
    return std::uniform_real_distribution<double>(0.0, span)(random);
}

HeldKeys Pilot::decide(const ArenaSight& sight, int32_t slot, double dt) {
    map = sight.map;
    if (slot < 0 || slot >= MAX_PLAYERS || map == nullptr)
        return HeldKeys();
    const HelicopterSight& own = sight.helicopters[slot];
    replanTimer -= dt;
    if (!own.present || own.dead || own.dodging || own.taunting) {
        // The controls are frozen; once free again the pilot looks afresh.
        intent = HOLD;
        targetX = own.nearestX;
        targetY = own.nearestY;
        return HeldKeys();
    }
    if (replanTimer <= 0) {
        plan(sight, own, slot);
        replanTimer = reaction * (0.75 + jitter(0.5));
    }
    return keysFor(own);
}

bool Pilot::walkable(int32_t x, int32_t y) const {
    return map->inBounds(x, y) && map->isFree(x, y);
}

// The longest the helicopter stays clear of every bull, up to the horizon,
// if it is on the tile at that time and then flies its best few steps.
double Pilot::survival(int32_t x, int32_t y, double when, int stepsLeft) const {
    const double here = field.at(x, y);
    const double stay = std::min(here, field.getHorizon());
    if (stepsLeft <= 0 || stay >= field.getHorizon() || here <= when + LEAVE_SECONDS)
        return stay;
    double best = stay;
    for (const auto& step : STEPS) {
        const int32_t nx = x + step[0], ny = y + step[1];
        if (!walkable(nx, ny) || field.at(nx, ny) <= when + LEAVE_SECONDS)
            continue;
        best = std::max(best, survival(nx, ny, when + STEP_SECONDS, stepsLeft - 1));
        if (best >= field.getHorizon())
            break;
    }
    return best;
}

// The tiles it can be on next: here or a neighbour at rest; mid-step the two
// ends of the step.
int Pilot::nextTiles(const HelicopterSight& own, Tile tiles[MAX_NEXT_TILES]) const {
    int count = 0;
    if (own.dirX == 0 && own.dirY == 0) {
        tiles[count++] = Tile{own.nearestX, own.nearestY};
        for (const auto& step : STEPS)
            if (walkable(own.nearestX + step[0], own.nearestY + step[1]))
                tiles[count++] = Tile{own.nearestX + step[0], own.nearestY + step[1]};
    } else {
        const Tile ends[2] = {{own.tileX, own.tileY}, {own.tileX + own.dirX, own.tileY + own.dirY}};
        for (const Tile& end : ends)
            if (walkable(end.x, end.y))
                tiles[count++] = end;
    }
    return count;
}

// How long the helicopter, now on `here`, lasts if it makes for the tile:
// staying is judged after its reaction, a step after the step or the
// reaction, whichever is longer; a bull about to arrive counts as it is.
double Pilot::tileValue(Tile here, Tile tile) const {
    const double now = field.at(here.x, here.y);
    if (tile.x == here.x && tile.y == here.y)
        return now <= reaction + LEAVE_SECONDS ? now : survival(here.x, here.y, reaction, depth);
    if (now <= LEAVE_SECONDS || field.at(tile.x, tile.y) <= LEAVE_SECONDS)
        return std::min(now, field.at(tile.x, tile.y));
    return survival(tile.x, tile.y, std::max(STEP_SECONDS, reaction), depth - 1);
}

// The best-placed tile that stays safe to the horizon, and the one that lasts
// longest (the better placed of equals), for when none is safe.
Pilot::TileChoice Pilot::chooseTile(const ArenaSight& sight, int32_t slot, Tile here,
                                    const Tile tiles[], int count) {
    const double horizon = field.getHorizon();
    TileChoice choice;
    double bestSafeScore = 0, bestValue = -1, bestAnyScore = 0;
    for (int i = 0; i < count; ++i) {
        const Tile tile = tiles[i];
        const double value = tileValue(here, tile);
        double score = placeScore(sight, slot, tile.x, tile.y) + jitter(0.2);
        if (intent == MOVE && tile.x == targetX && tile.y == targetY)
            score += 0.3; // no dithering between two equal tiles
        if (value >= horizon && (choice.safe < 0 || score > bestSafeScore)) {
            choice.safe = i;
            bestSafeScore = score;
        }
        if (value > bestValue || (value == bestValue && score > bestAnyScore)) {
            choice.any = i;
            bestValue = value;
            bestAnyScore = score;
        }
    }
    return choice;
}

// Makes for the tile, or, arrived and with no bull about, taunts now and then.
void Pilot::makeFor(const ArenaSight& sight, Tile here, Tile tile, bool atRest) {
    targetX = tile.x;
    targetY = tile.y;
    intent = MOVE;
    if (atRest && tile.x == here.x && tile.y == here.y && isQuiet(sight, here.x, here.y) &&
        jitter(1.0) < TAUNT_CHANCE)
        intent = TAUNT;
}

void Pilot::plan(const ArenaSight& sight, const HelicopterSight& own, int32_t slot) {
    field.build(sight, foresight);
    const Tile here{own.nearestX, own.nearestY};
    const bool atRest = own.dirX == 0 && own.dirY == 0;
    Tile tiles[MAX_NEXT_TILES];
    const int count = nextTiles(own, tiles);
    const TileChoice choice = chooseTile(sight, slot, here, tiles, count);
    if (atRest && chooseDodge(sight, here.x, here.y, choice.safe < 0))
        return;
    const int chosen = choice.safe >= 0 ? choice.safe : choice.any;
    if (chosen < 0) {
        intent = HOLD;
        targetX = here.x;
        targetY = here.y;
        return;
    }
    makeFor(sight, here, tiles[chosen], atRest);
}

// Room to move, distance from the bulls, no bull with a clear run at the
// tile, unless bulls stand on both sides of it: their charges then meet.
double Pilot::placeScore(const ArenaSight& sight, int32_t self, int32_t x, int32_t y) const {
    double score = 0.0;
    int freeSides = 0;
    for (const auto& step : STEPS)
        if (walkable(x + step[0], y + step[1]))
            ++freeSides;
    score += 0.4 * freeSides;

    int32_t nearest = RUN_CAP;
    int32_t sideDistance[4] = {0, 0, 0, 0}; // right, left, down, up; 0 for none
    for (size_t i = 0; i < sight.bullCount; ++i) {
        const BullSight& bull = sight.bulls[i];
        const int32_t bx = bull.nearestX, by = bull.nearestY;
        const int32_t distance = std::abs(bx - x) + std::abs(by - y);
        nearest = std::min(nearest, distance);
        const bool inLine = (bx == x) != (by == y);
        if (!inLine || distance > LINE_RANGE || !map->isLineClear(bx, by, x, y))
            continue;
        score -= 1.5 / std::max(1, distance - 1);
        const int side = bx > x ? 0 : bx < x ? 1 : by > y ? 2 : 3;
        if (sideDistance[side] == 0 || distance < sideDistance[side])
            sideDistance[side] = distance;
    }
    score += 0.25 * nearest;
    const bool rowBait = sideDistance[0] >= BAIT_DISTANCE && sideDistance[1] >= BAIT_DISTANCE;
    const bool columnBait = sideDistance[2] >= BAIT_DISTANCE && sideDistance[3] >= BAIT_DISTANCE;
    const bool escapeFromRow = walkable(x, y + 1) || walkable(x, y - 1);
    const bool escapeFromColumn = walkable(x + 1, y) || walkable(x - 1, y);
    if ((rowBait && escapeFromRow) || (columnBait && escapeFromColumn))
        score += 3.0;
    score += 0.5 * field.at(x, y) / field.getHorizon();
    // Two helicopters on one tile cannot both turn the same bull, and a bull
    // charging one of them runs through the other.
    for (int32_t other = 0; other < MAX_PLAYERS; ++other) {
        const HelicopterSight& heli = sight.helicopters[other];
        if (other == self || !heli.present || heli.dead)
            continue;
        const int32_t distance = std::abs(heli.nearestX - x) + std::abs(heli.nearestY - y);
        if (distance <= 1)
            score -= 3.0;
        else if ((heli.nearestX == x || heli.nearestY == y) && distance <= LINE_RANGE)
            score -= 0.5;
    }
    return score;
}

// When each of the first two bulls may reach the tile, and from where.
int Pilot::earliestArrivals(const ArenaSight& sight, int32_t x, int32_t y, Arrival& first,
                            Arrival& second) const {
    first = Arrival();
    second = Arrival();
    int found = 0;
    for (size_t i = 0; i < sight.bullCount; ++i) {
        const BullSight& bull = sight.bulls[i];
        const int32_t bx = bull.nearestX, by = bull.nearestY;
        if ((bx == x) == (by == y))
            continue; // on the tile already, or out of line
        if (!map->isLineClear(bx, by, x, y))
            continue;
        const int32_t sx = signOf(x - bx), sy = signOf(y - by);
        const double fromX = bull.tileX + bull.dirX * bull.progress;
        const double fromY = bull.tileY + bull.dirY * bull.progress;
        const double distance = std::fabs(x - fromX) + std::fabs(y - fromY);
        const bool moving = bull.dirX != 0 || bull.dirY != 0;
        const bool towards = bull.dirX == sx && bull.dirY == sy;
        Arrival arrival{0.0, sx, sy, true, true, i};
        if (bull.charging) {
            const bool facing = moving ? towards : bull.headingX == sx && bull.headingY == sy;
            if (!facing)
                continue;
            arrival.seconds = (distance - 0.5) / bullSpeed(bull);
        } else if (!moving) {
            arrival.seconds = (distance - 0.5) / CHARGE_SPEED;
        } else if (towards || (bull.dirX == -sx && bull.dirY == -sy)) {
            // It charges from its next tile, unless that tile is this one.
            const double walk = (1.0 - bull.progress) / WALK_SPEED;
            const double rest =
                towards ? distance - (1.0 - bull.progress) : distance + (1.0 - bull.progress);
            arrival.charging = rest >= 0.5;
            arrival.seconds = arrival.charging ? walk + (rest - 0.5) / CHARGE_SPEED
                                               : (distance - 0.5) / WALK_SPEED;
        } else {
            continue; // stepping out of the line
        }
        ++found;
        if (!first.valid || arrival.seconds < first.seconds) {
            second = first;
            first = arrival;
        } else if (!second.valid || arrival.seconds < second.seconds) {
            second = arrival;
        }
    }
    return found;
}

// A stance for a bull that is about to arrive, when no second bull follows
// before it is over. Cornered, the pilot takes it to live; otherwise only to
// send the bull into another one.
bool Pilot::chooseDodge(const ArenaSight& sight, int32_t x, int32_t y, bool cornered) {
    Arrival first, second;
    if (earliestArrivals(sight, x, y, first, second) == 0 || first.seconds > DODGE_WINDOW)
        return false;
    if (second.valid && second.seconds < DODGE_SECONDS + AFTER_DODGE_MARGIN)
        return false;
    int bestIndex = -1;
    double bestScore = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t dx = STEPS[i][0], dy = STEPS[i][1];
        if (dx == first.dx && dy == first.dy)
            continue; // a stance along the bull's own travel does not turn it
        if (!map->isFree(x + dx, y + dy))
            continue; // a bull turned into a wall turns again at random
        const double score = dodgeScore(sight, first.bull, x, y, dx, dy);
        if (bestIndex < 0 || score > bestScore) {
            bestIndex = i;
            bestScore = score;
        }
    }
    if (bestIndex < 0)
        return false;
    // Only a charging bull destroys the one it meets.
    const bool sendsIntoBull = bestScore >= 100.0 && first.charging;
    if (!cornered && !sendsIntoBull)
        return false;
    intent = DODGE;
    dodgeX = STEPS[bestIndex][0];
    dodgeY = STEPS[bestIndex][1];
    targetX = x;
    targetY = y;
    return true;
}

// Long open runs first (the turned bull does not come straight back), a run
// with a bull on it best of all, and no run through another helicopter.
double Pilot::dodgeScore(const ArenaSight& sight, size_t turned, int32_t x, int32_t y, int32_t dx,
                         int32_t dy) const {
    int32_t run = 0;
    while (run < RUN_CAP && map->isFree(x + dx * (run + 1), y + dy * (run + 1)))
        ++run;
    double score = run;
    for (size_t i = 0; i < sight.bullCount; ++i) {
        if (i == turned)
            continue; // sent back the way it came, it meets no one but itself
        const BullSight& bull = sight.bulls[i];
        const int32_t ox = bull.nearestX - x, oy = bull.nearestY - y;
        const int32_t along = ox * dx + oy * dy;
        const bool onRun = along > 0 && along <= run && ox * dy == 0 && oy * dx == 0;
        if (onRun)
            score = std::max(score, 100.0 + run - along);
    }
    for (const HelicopterSight& other : sight.helicopters) {
        if (!other.present || other.dead)
            continue;
        const int32_t ox = other.nearestX - x, oy = other.nearestY - y;
        const int32_t along = ox * dx + oy * dy;
        if (along > 0 && along <= run && ox * dy == 0 && oy * dx == 0)
            score -= 3.0;
    }
    return score;
}

// A taunt holds the helicopter for two and a half seconds: only when no bull
// could come into its row or column by then, and no gap of the border lets a
// new one walk straight in at it.
bool Pilot::isQuiet(const ArenaSight& sight, int32_t x, int32_t y) const {
    if (field.at(x, y) < field.getHorizon())
        return false;
    for (size_t i = 0; i < sight.bullCount; ++i) {
        const BullSight& bull = sight.bulls[i];
        const int32_t across = std::min(std::abs(bull.nearestX - x), std::abs(bull.nearestY - y));
        if (across < QUIET_DISTANCE)
            return false;
    }
    for (const Vector2& entry : map->getEntries()) {
        const int32_t ex = static_cast<int32_t>(entry.x), ey = static_cast<int32_t>(entry.y);
        if ((ex == x || ey == y) && map->isLineClear(ex, ey, x, y))
            return false;
    }
    return true;
}

HeldKeys Pilot::keysFor(const HelicopterSight& own) const {
    HeldKeys keys;
    const bool atRest = own.dirX == 0 && own.dirY == 0;
    switch (intent) {
    case HOLD:
        break;
    case TAUNT:
        keys.taunt = true;
        break;
    case DODGE:
        if (atRest) {
            keys.dodge = true;
            keys.right = dodgeX > 0;
            keys.left = dodgeX < 0;
            keys.down = dodgeY > 0;
            keys.up = dodgeY < 0;
        }
        break;
    case MOVE: {
        // Where the step under way ends; a key only to change that.
        int32_t toX = own.tileX, toY = own.tileY;
        if (!atRest && own.progress >= 0) {
            toX += own.dirX;
            toY += own.dirY;
        }
        const int32_t dx = signOf(targetX - toX), dy = signOf(targetY - toY);
        keys.right = dx > 0;
        keys.left = dx < 0;
        keys.down = dy > 0;
        keys.up = dy < 0;
        break;
    }
    }
    return keys;
}
