// placeholder
#include "game/player.h"
const SDLKey keyUp[CONTROL_SLOTS] = {};
const SDLKey keyDown[CONTROL_SLOTS] = {};
const SDLKey keyLeft[CONTROL_SLOTS] = {};
const SDLKey keyRight[CONTROL_SLOTS] = {};
const SDLKey keyTaunt[CONTROL_SLOTS] = {};
const SDLKey keyDodge[CONTROL_SLOTS] = {};
Player::Player(int32_t slot) : MovingThing(4.0f), id(slot) {}
Player::~Player() {}
void Player::update(double) {}
void Player::draw() const {}
void Player::reset() {}
void Player::kill() {
    dead = true;
}
void Player::deflect(int32_t, int32_t) {}
void Player::addPoint() {
    score++;
}
void Player::updateScoreLabel() {}
PlayerMessage Player::makePlayerMessage() const {
    return PlayerMessage();
}
void Player::applyPlayerMessage(const PlayerMessage&) {}
void Player::applyScore(const PlayerMessage&) {}
PlayerFrame Player::currentFrame() const {
    return FRAME_IDLE;
}
float Player::badgeX(int32_t, int) {
    return 0;
}
void Player::readControls() {}
void Player::swingTaunt(double) {}
