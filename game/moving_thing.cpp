#include "game/moving_thing.h"

#include <cmath>

#include "game/map.h"

namespace {

constexpr double TURN_RATE = 600.0; // degrees per second
constexpr float HEADING_UP = 0.0f;
constexpr float HEADING_LEFT = 90.0f;
constexpr float HEADING_DOWN = 180.0f;
constexpr float HEADING_RIGHT = 270.0f;

// +1, -1, or 0 once the heading sits exactly on its target.
float signOf(float value) {
    if (value > 0.0f)
        return 1.0f;
    if (value < 0.0f)
        return -1.0f;
    return 0.0f;
}

// One axis of a step: tile and dir are that axis's fields, the other axis's
// coordinate is only needed to ask the map whether the thing is in the grid.
void stepAxis(float& progress, float speed, double dt, int32_t& tile, int32_t& dir, const Map& map,
              bool horizontal, int32_t otherTile) {
    const bool returning = progress < 0.0f;
    progress += static_cast<float>(speed * dt);
    auto inGrid = [&]() {
        return horizontal ? map.inBounds(tile, otherTile) : map.inBounds(otherTile, tile);
    };
    if (returning && progress >= 0.0f) {
        progress = 0.0f;
        if (inGrid())
            dir = 0;
    } else if (progress >= 1.0f) {
        // Whatever lies beyond the end of the step is dropped: one tile per update.
        progress = 0.0f;
        tile += dir;
        if (inGrid())
            dir = 0;
    }
}

int32_t nearestOnAxis(int32_t tile, int32_t dir, float progress) {
    const int32_t offset = static_cast<int32_t>(std::floor(progress + 0.5f));
    if (dir > 0)
        return tile + offset;
    if (dir < 0)
        return tile - offset;
    return tile;
}

} // namespace

MovingThing::MovingThing(float stepsPerSecond) : speed(stepsPerSecond) {}

void MovingThing::update(const PlayContext& play, double dt) {
    const Map& map = play.map;

    if (angle != targetAngle) {
        const float s = signOf(targetAngle - angle);
        // The turn follows the plain difference and never crosses the 0/360 seam.
        angle += static_cast<float>(std::fmod(s * TURN_RATE * dt, 360.0));
        if (signOf(targetAngle - angle) != s)
            angle = targetAngle;
    }

    if (dirX != 0)
        stepAxis(progress, speed, dt, tileX, dirX, map, true, tileY);
    if (dirY != 0)
        stepAxis(progress, speed, dt, tileY, dirY, map, false, tileX);

    // Off the grid a thing comes back in on the far side.
    const int32_t w = map.getWidth();
    const int32_t h = map.getHeight();
    if (tileX < -1)
        tileX = w;
    if (tileY < -1)
        tileY = h;
    if (tileX > w)
        tileX = -1;
    if (tileY > h)
        tileY = -1;
}

bool MovingThing::setDirX(const Map& map, int32_t dir) {
    if (dirY != 0 || dir == 0)
        return false;
    // From rest the next tile; carrying on, the one after the destination;
    // reversing, the starting tile.
    if (!map.isFree(tileX + dirX + dir, tileY))
        return false;
    if (dirX != dir)
        progress = -progress; // the drawn position stays put on a reversal
    dirX = dir;
    targetAngle = dir > 0 ? HEADING_RIGHT : HEADING_LEFT;
    return true;
}

bool MovingThing::setDirY(const Map& map, int32_t dir) {
    if (dirX != 0 || dir == 0)
        return false;
    if (!map.isFree(tileX, tileY + dirY + dir))
        return false;
    if (dirY != dir)
        progress = -progress;
    dirY = dir;
    targetAngle = dir > 0 ? HEADING_DOWN : HEADING_UP;
    return true;
}

int32_t MovingThing::getNearestX() const {
    return nearestOnAxis(tileX, dirX, progress);
}

int32_t MovingThing::getNearestY() const {
    return nearestOnAxis(tileY, dirY, progress);
}

void MovingThing::setTile(int32_t x, int32_t y) {
    tileX = x;
    tileY = y;
}

void MovingThing::setPosition(Vector2 p) {
    tileX = static_cast<int32_t>(p.x);
    tileY = static_cast<int32_t>(p.y);
}

MoveMessage MovingThing::makeMoveMessage(uint32_t id, bool isPlayer) const {
    MoveMessage message;
    message.id = id;
    message.isPlayer = isPlayer;
    message.tileX = tileX;
    message.tileY = tileY;
    message.dirX = dirX;
    message.dirY = dirY;
    message.angle = angle;
    message.targetAngle = targetAngle;
    message.progress = progress;
    message.speed = speed;
    return message;
}

void MovingThing::applyMoveMessage(const MoveMessage& message) {
    progress = message.progress;
    dirX = message.dirX;
    dirY = message.dirY;
    tileX = message.tileX;
    tileY = message.tileY;
    angle = message.angle;
    speed = message.speed;
    targetAngle = message.targetAngle;
}

Vector2 MovingThing::drawnPosition(const Map& map) const {
    const float slide = progress * TILE_SIZE;
    return map.tileToScreen(tileX, tileY) + Vector2(dirX * slide, dirY * slide);
}
