// placeholder
#include "game/moving_thing.h"
#include "game/map.h"
MovingThing::MovingThing(float s) : speed(s) {}
void MovingThing::update(double) {}
bool MovingThing::setDirX(int32_t) {
    return false;
}
bool MovingThing::setDirY(int32_t) {
    return false;
}
int32_t MovingThing::getNearestX() const {
    return tileX;
}
int32_t MovingThing::getNearestY() const {
    return tileY;
}
void MovingThing::setTile(int32_t x, int32_t y) {
    tileX = x;
    tileY = y;
}
void MovingThing::setPosition(Vector2 p) {
    tileX = (int32_t)p.x;
    tileY = (int32_t)p.y;
}
MoveMessage MovingThing::makeMoveMessage(uint32_t, bool) const {
    return MoveMessage();
}
void MovingThing::applyMoveMessage(const MoveMessage&) {}
Vector2 MovingThing::drawnPosition(const Map& map) const {
    return map.tileToScreen(tileX, tileY);
}
