#include "game/player.h"

#include <cmath>
#include <string>

#include "app/settings.h"
#include "engine/inv_texture.h"
#include "engine/trace.h"
#include "game/map.h"
#include "game/notices.h"
#include "game/player_manager.h"

static_assert(PLAYER_SPEED == WireLimits::HELICOPTER_SPEED,
              "the host judges a joined machine's flights by this speed");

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
constexpr float BADGE_PANEL_PAD_X = 4.0f, BADGE_PANEL_PAD_Y = 1.0f;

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
    if (!dead)
        trace("helicopter %d is hit", id);
    dead = true;
    dirX = 0;
    dirY = 0;
    swayPhase = 0.0;
}

// Taunt and dodge freeze the controls but not a step under way; a dead
// helicopter's timers stay where they stopped.
void Player::update(const PlayContext& play, double dt) {
    if (!dead) {
        if (tauntTime > 0)
            swingTaunt(dt);
        else if (dodgeTime > 0)
            dodgeTime -= dt;
        else if (play.flies(id))
            readControls(play);
    }

    if (dirX != 0 || dirY != 0) {
        swayPhase += SWAY_RATE * dt;
        if (swayPhase > SWAY_WRAP)
            swayPhase -= SWAY_WRAP;
    } else {
        swayPhase = 0.0;
    }

    if (!dead)
        MovingThing::update(play, dt);
}

// The one place where the controls come from: what the session says this
// slot holds (its keys, its pad's or its computer pilot's).
void Player::readControls(const PlayContext& play) {
    if (play.keys != nullptr)
        obey(play, play.keys->of(id));
}

void Player::obey(const PlayContext& play, const HeldKeys& keys) {
    const int v = keys.vertical();
    const int h = keys.horizontal();
    const bool atRest = dirX == 0 && dirY == 0;
    if (keys.dodge && (h != 0 || v != 0) && atRest) {
        dodgeTime = DODGE_SECONDS;
        dodgeX = h;
        dodgeY = v;
        dodgeUsed = false;
        dodgeFrame = FRAME_OLE_FORWARD;
    } else if (keys.taunt) {
        tauntTime = TAUNT_SECONDS;
    } else {
        // A diagonal goes horizontal when it can: the vertical request is
        // refused while a horizontal step runs.
        setDirX(play.map, h);
        setDirY(play.map, v);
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

void Player::updateScoreLabel() {
    showScore(score);
}

void Player::showScore(int32_t shown) {
    shownScore = shown;
}

// Without a font there is simply no label.
const InvTexture* Player::scoreLabelNow() const {
    if (labelRendered && labelledScore == shownScore)
        return scoreLabel;
    InvTexture* label = InvTexture::renderText(std::to_string(shownScore), getFont());
    delete scoreLabel;
    scoreLabel = label;
    labelledScore = shownScore;
    labelRendered = true;
    return scoreLabel;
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

void Player::draw(const Map& map) const {
    const InvTexture* picture = PlayerManager::getTexture(id, currentFrame());
    if (picture == nullptr)
        return;
    picture->draw(swayedPosition(map), PICTURE_CENTRE, angle);

    // Every present helicopter shows its badge, dead or alive.
    const Vector2 badge(badgeX(id, getScreenWidth()), BADGE_Y);
    picture->draw(badge, BADGE_ORIGIN, 0.0f);
    const InvTexture* label = scoreLabelNow();
    if (label != nullptr) {
        // On a dark panel: the crowd under the badges is as light as the text.
        const Vector2 corner = badge - SCORE_LABEL_ORIGIN;
        Notices::drawPanel(corner.x, corner.y, static_cast<float>(label->getWidth()),
                           static_cast<float>(label->getHeight()), BADGE_PANEL_PAD_X,
                           BADGE_PANEL_PAD_Y);
        label->draw(badge, SCORE_LABEL_ORIGIN, 0.0f);
    }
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
