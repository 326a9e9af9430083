#pragma once
// An actor that steps from tile to tile along one axis at a time, turning its
// heading toward the direction of travel (0 up, 90 left, 180 down, 270 right).
#include <cstdint>

#include "engine/vector2.h"
#include "game/play_context.h"
#include "net/messages.h"

class Map;

class MovingThing {
  public:
    explicit MovingThing(float speed);
    virtual ~MovingThing() = default;

    // One step of movement on the arena of the running game.
    virtual void update(const PlayContext& play, double dt);

    // A step along one axis, refused where the map has no room for it.
    bool setDirX(const Map& map, int32_t dir);
    bool setDirY(const Map& map, int32_t dir);
    int32_t getNearestX() const;
    int32_t getNearestY() const;
    void setTile(int32_t x, int32_t y);
    void setPosition(Vector2 p);

    MoveMessage makeMoveMessage(uint32_t id, bool isPlayer) const;
    void applyMoveMessage(const MoveMessage& message);

    // The window position the thing is drawn at, before any sway.
    Vector2 drawnPosition(const Map& map) const;

    float angle = 0.0f;
    float targetAngle = 0.0f;
    int32_t tileX = 0;
    int32_t tileY = 0;
    int32_t dirX = 0;
    int32_t dirY = 0;
    float progress = 0.0f;
    float speed = 0.0f;
};
