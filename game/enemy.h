#pragma once
// A bull: walks the grid, turns at random and at walls, charges helicopters in
// clear line, and is turned aside by a well-aimed dodge.
#include <cstdint>

#include "game/moving_thing.h"
#include "net/messages.h"

class Map;

enum EnemyKind : int32_t {
    Normal = 0,
    Fast = 1,
    Curve = 2,
    Knuckle = 3,
    FastThrusters = 4,
};
constexpr int ENEMY_KIND_COUNT = 5;

constexpr float BULL_WALK_SPEED = 2.5f;
constexpr float BULL_CHARGE_SPEED = 7.0f;
constexpr float BULL_DEFLECTED_THRUSTER_SPEED = 14.0f;
constexpr int32_t KNUCKLE_POSTPONEMENTS = 4;

// A direction on the grid, each component -1, 0 or +1.
struct Heading {
    int32_t x = 0;
    int32_t y = 0;
};

class Enemy : public MovingThing {
  public:
    // Placed at a random entry of the arena, already moving inward.
    Enemy(const Map& map, EnemyKind kind, uint32_t id);

    void update(const PlayContext& play, double dt) override;
    void draw(const Map& map) const;

    bool isCharging() const { return charging; }
    bool isDestroyed() const { return destroyed; }
    void destroy() { destroyed = true; }

    EnemyStateMessage makeStateMessage() const;
    void applyState(const EnemyStateMessage& message);
    void applyDeflection(const EnemyDeflectedMessage& message);

    // The step that leads from an entry tile outside the grid into the arena;
    // an entry inside the grid breaks the map's bookkeeping and stops the program.
    static Heading entryHeading(const Map& map, int32_t x, int32_t y);

    uint32_t id = 0;
    bool destroyed = false;
    int32_t kind = Normal;
    float propellerAngle = 0.0f;
    bool charging = false;
    bool deflected = false;
    bool curveUsed = false;
    int32_t knuckleCount = 0;
    int32_t lastDeflector = -1;
    int32_t nextDirX = 0;
    int32_t nextDirY = 0;

  private:
    void contactPass(const PlayContext& play);
    void judgeContact(const PlayContext& play, int32_t slot);
    void decide(const PlayContext& play);
    void chooseTarget(const PlayContext& play);
    void startCharge(int32_t targetX, int32_t targetY);
    bool isHeadingBlocked(const Map& map) const;
    void turnCurve();
    bool drawsRandomTurn() const;
    void requestTurn(const Map& map);
    void endCharge();
    void startMoving(const Map& map);
};
