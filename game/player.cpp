#include "game/player.h"

#include <cmath>
#include <string>

#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "net/network_link.h"

// Slots 0..3 fly the helicopters of a local game; slot 3 is an inverted T on
// the keypad around 3 (6 above, 2 left, Enter right). Slot 4 is the one set
// every machine of a hosted or joined game uses.
const SDLKey keyUp[CONTROL_SLOTS] = {SDLK_w, SDLK_UP, SDLK_i, SDLK_KP6, SDLK_UP};
const SDLKey keyDown[CONTROL_SLOTS] = {SDLK_s, SDLK_DOWN, SDLK_k, SDLK_KP3, SDLK_DOWN};
const SDLKey keyLeft[CONTROL_SLOTS] = {SDLK_a, SDLK_LEFT, SDLK_j, SDLK_KP2, SDLK_LEFT};
const SDLKey keyRight[CONTROL_SLOTS] = {SDLK_d, SDLK_RIGHT, SDLK_l, SDLK_KP_ENTER, SDLK_RIGHT};
const SDLKey keyTaunt[CONTROL_SLOTS] = {SDLK_LSHIFT, SDLK_RSHIFT, SDLK_h, SDLK_KP7, SDLK_LSHIFT};
const SDLKey keyDodge[CONTROL_SLOTS] = {SDLK_LCTRL, SDLK_RCTRL, SDLK_n, SDLK_KP4, SDLK_LCTRL};

namespace {

constexpr double DODGE_SECONDS = 1.0;
constexpr double TAUNT_SECONDS = 2.5;
constexpr double TAUNT_PICTURE_PERIOD = 0.15;
constexpr double SWAY_RATE = 17.0; // radians per second
constexpr double SWAY_WRAP = 6.283184;
constexpr double SWAY_AMPLITUDE = 2.0; // pixels
constexpr double DEGREES_TO_RADIANS = 3.141592 / 180.0;
constexpr float BADGE_Y = 10.0f;
const Vector2 PICTURE_CENTRE(16.0f, 16.0f);
const Vector2 BADGE_ORIGIN(0.0f, 0.0f);
const Vector2 SCORE_LABEL_ORIGIN(-40.0f, -10.0f);

int heldAsOne(SDLKey key) {
    return InputManager::isKeyHeld(key) ? 1 : 0;
}

} // namespace

Player::Player(int32_t slot) : MovingThing(PLAYER_SPEED), id(slot) {
    tileX = 0;
    tileY = 0;
    score = 0;
    reset();
    updateScoreLabel();
}

Player::~Player() {
    delete scoreLabel;
}

// The tile, the heading, dodgeUsed and the score outlive a round.
void Player::reset() {
    progress = 0.0f;
    dirX = 0;
    dirY = 0;
    dodgeX = 0;
    dodgeY = 0;
    dodgeTime = 0.0;
    dodgeFrame = FRAME_OLE_FORWARD;
    swayPhase = 0.0;
    tauntTime = 0.0;
    tauntFrameTime = 0.0;
    tauntFrame = 0;
    tauntStep = 1;
    dead = false;
}

void Player::kill() {
    dead = true;
    dirX = 0;
    dirY = 0;
    swayPhase = 0.0;
}

// Taunt and dodge freeze the controls but not a step under way; a dead
// helicopter's timers stay where they stopped.
void Player::update(double dt) {
    if (!dead) {
        if (tauntTime > 0)
            swingTaunt(dt);
        else if (dodgeTime > 0)
            dodgeTime -= dt;
        else if (takesInput())
            readControls();
    }

    if (dirX != 0 || dirY != 0) {
        swayPhase += SWAY_RATE * dt;
        if (swayPhase > SWAY_WRAP)
            swayPhase -= SWAY_WRAP;
    } else {
        swayPhase = 0.0;
    }

    if (!dead)
        MovingThing::update(dt);
}

// In a hosted or joined game each machine flies only its own helicopter.
bool Player::takesInput() const {
    if (NetworkLink::isLocal())
        return true;
    const EngineScreen* screen = getEngineScreen();
    return screen != nullptr && id == screen->getLocalPlayerId();
}

void Player::readControls() {
    const int s = NetworkLink::isLocal() ? id : NETWORK_CONTROL_SLOT;
    if (s < 0 || s >= CONTROL_SLOTS)
        return; // no key set for a slot outside the tables
    const int v = heldAsOne(keyDown[s]) - heldAsOne(keyUp[s]);
    const int h = heldAsOne(keyRight[s]) - heldAsOne(keyLeft[s]);
    const bool atRest = dirX == 0 && dirY == 0;
    if (InputManager::isKeyHeld(keyDodge[s]) && (h != 0 || v != 0) && atRest) {
        dodgeTime = DODGE_SECONDS;
        dodgeX = h;
        dodgeY = v;
        dodgeUsed = false;
        dodgeFrame = FRAME_OLE_FORWARD;
    } else if (InputManager::isKeyHeld(keyTaunt[s])) {
        tauntTime = TAUNT_SECONDS;
    } else {
        // A diagonal goes horizontal when it can: the vertical request is
        // refused while a horizontal step runs.
        setDirX(h);
        setDirY(v);
    }
}

// The swing holds each end for two periods: 0, +1, +1, 0, -1, -1, 0, +1, ...
void Player::swingTaunt(double dt) {
    tauntTime -= dt;
    tauntFrameTime -= dt;
    if (tauntFrameTime > 0)
        return;
    tauntFrameTime = TAUNT_PICTURE_PERIOD;
    tauntFrame += tauntStep;
    if (tauntFrame > 1) {
        tauntFrame = 1;
        tauntStep = -1;
    } else if (tauntFrame < -1) {
        tauntFrame = -1;
        tauntStep = 1;
    }
}

// Faces the oncoming bull at once and shows the pass to the side it dodged
// to, as the pilot sees it.
void Player::deflect(int32_t dx, int32_t dy) {
    dodgeUsed = true;
    if (dx == 1) {
        angle = 90.0f;
        dodgeFrame = dodgeY == -1 ? FRAME_OLE_RIGHT : FRAME_OLE_LEFT;
    } else if (dx == -1) {
        angle = 270.0f;
        dodgeFrame = dodgeY == -1 ? FRAME_OLE_LEFT : FRAME_OLE_RIGHT;
    } else if (dy == 1) {
        angle = 0.0f;
        dodgeFrame = dodgeX == -1 ? FRAME_OLE_LEFT : FRAME_OLE_RIGHT;
    } else if (dy == -1) {
        angle = 180.0f;
        dodgeFrame = dodgeX == -1 ? FRAME_OLE_RIGHT : FRAME_OLE_LEFT;
    }
    targetAngle = angle;
}

void Player::addPoint() {
    score += 1;
    updateScoreLabel();
}

// Without a font there is simply no label.
void Player::updateScoreLabel() {
    InvTexture* label = InvTexture::renderText(std::to_string(score), getFont());
    delete scoreLabel;
    scoreLabel = label;
}

PlayerFrame Player::currentFrame() const {
    int32_t frame = FRAME_IDLE;
    if (dodgeTime > 0)
        frame = dodgeFrame;
    if (tauntTime > 0)
        frame = tauntFrame + FRAME_OLE_FORWARD;
    if (dead)
        frame = FRAME_DEATH;
    return static_cast<PlayerFrame>(frame);
}

float Player::badgeX(int32_t slot, int windowWidth) {
    return static_cast<float>(windowWidth / 2 - (windowWidth / 6) * (slot - 1.5));
}

Vector2 Player::swayedPosition(const Map& map) const {
    const double a = angle * DEGREES_TO_RADIANS;
    const double across = std::sin(swayPhase) * SWAY_AMPLITUDE;
    return drawnPosition(map) + Vector2(static_cast<float>(std::cos(a) * across),
                                        static_cast<float>(std::sin(a) * across));
}

void Player::draw() const {
    const InvTexture* picture = PlayerManager::getTexture(id, currentFrame());
    const EngineScreen* screen = getEngineScreen();
    if (picture == nullptr || screen == nullptr || screen->getMap() == nullptr)
        return;
    picture->draw(swayedPosition(*screen->getMap()), PICTURE_CENTRE, angle);

    // Every present helicopter shows its badge, dead or alive.
    const Vector2 badge(badgeX(id, getScreenWidth()), BADGE_Y);
    picture->draw(badge, BADGE_ORIGIN, 0.0f);
    if (scoreLabel != nullptr)
        scoreLabel->draw(badge, SCORE_LABEL_ORIGIN, 0.0f);
}

PlayerMessage Player::makePlayerMessage() const {
    PlayerMessage message;
    message.id = static_cast<uint32_t>(id);
    message.dodgeX = dodgeX;
    message.dodgeY = dodgeY;
    message.dodgeTime = static_cast<float>(dodgeTime);
    message.dodgeUsed = dodgeUsed;
    message.tauntTime = static_cast<float>(tauntTime);
    message.score = score;
    message.dead = dead;
    return message;
}

// The picture of the stance, the swing, the position and the heading are not
// part of this record.
void Player::applyPlayerMessage(const PlayerMessage& message) {
    dodgeUsed = message.dodgeUsed;
    dead = message.dead;
    dodgeTime = message.dodgeTime;
    dodgeX = message.dodgeX;
    dodgeY = message.dodgeY;
    applyScore(message);
    tauntTime = message.tauntTime;
}

void Player::applyScore(const PlayerMessage& message) {
    if (message.score == score)
        return;
    score = message.score;
    updateScoreLabel();
}
