#pragma once
// One helicopter: steps at 4 tiles a second, dodges a bull aside, taunts,
// dies when caught, and shows its badge and score at the top of the window.
#include <cstdint>

#include <SDL.h>
#include <enet/enet.h>

#include "game/held_keys.h"
#include "game/key_sets.h"
#include "game/moving_thing.h"
#include "net/messages.h"

class InvTexture;

enum PlayerFrame : int32_t {
    FRAME_IDLE = 0,
    FRAME_OLE_LEFT = 1,
    FRAME_OLE_FORWARD = 2,
    FRAME_OLE_RIGHT = 3,
    FRAME_DEATH = 4,
};
constexpr int PLAYER_FRAME_COUNT = 5;

// Tiles a second; a helicopter never flies faster.
constexpr float PLAYER_SPEED = 4.0f;

class Player : public MovingThing {
  public:
    explicit Player(int32_t slot);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void update(const PlayContext& play, double dt) override;
    void draw(const Map& map) const;
    void reset();
    void kill();
    void deflect(int32_t dx, int32_t dy);

    bool isDead() const { return dead; }
    int32_t getDodgeX() const { return dodgeTime > 0 ? dodgeX : 0; }
    int32_t getDodgeY() const { return dodgeTime > 0 ? dodgeY : 0; }
    bool isDodgeUsed() const { return dodgeUsed; }
    int32_t getId() const { return id; }
    ENetAddress getAddress() const { return address; }
    void setAddress(ENetAddress value) { address = value; }
    int32_t getScore() const { return score; }
    void addPoint();
    void updateScoreLabel();
    // The badge shows this number until the score is next shown.
    void showScore(int32_t shown);
    int32_t getShownScore() const { return shownScore; }
    // The label of the number shown, rendered by the draw that first needs
    // it (never by an update, so the rules run with no window); null
    // without a font.
    const InvTexture* scoreLabelNow() const;

    PlayerMessage makePlayerMessage() const;
    void applyPlayerMessage(const PlayerMessage& message);
    void applyScore(const PlayerMessage& message);

    // The picture the helicopter shows now (later rules of the list win).
    PlayerFrame currentFrame() const;
    // Where the badge stands for a slot at the given window width.
    static float badgeX(int32_t slot, int windowWidth);

    ENetAddress address = {0, 0};
    int32_t id = 0;
    int32_t dodgeX = 0;
    int32_t dodgeY = 0;
    double dodgeTime = 0.0;
    bool dodgeUsed = false;
    double tauntTime = 0.0;
    int32_t score = 0;
    bool dead = false;
    int32_t dodgeFrame = FRAME_OLE_FORWARD;
    double swayPhase = 0.0;
    double tauntFrameTime = 0.0;
    int32_t tauntFrame = 0;
    int32_t tauntStep = 1;
    int32_t shownScore = 0;
    // What the badge drew last, and for which number.
    mutable InvTexture* scoreLabel = nullptr;
    mutable int32_t labelledScore = 0;
    mutable bool labelRendered = false;

    // Where the helicopter itself is drawn: its tile, its step and its sway.
    Vector2 swayedPosition(const Map& map) const;

  private:
    void readControls(const PlayContext& play);
    void obey(const PlayContext& play, const HeldKeys& keys);
    void swingTaunt(double dt);
};
