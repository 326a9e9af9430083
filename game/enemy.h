#pragma once
// A bull: walks the grid, turns at random and at walls, charges helicopters in
// clear line, and is turned aside by a well-aimed dodge.
#include <cstdint>

#include "game/moving_thing.h"
#include "net/messages.h"

enum EnemyKind : int32_t {
    Normal = 0,
    Fast = 1,
    Curve = 2,
    Knuckle = 3,
    FastThrusters = 4,
};
constexpr int ENEMY_KIND_COUNT = 5;

class Enemy : public MovingThing {
  public:
    Enemy(EnemyKind kind, uint32_t id);

    void update(double dt) override;
    void draw() const;

    bool isCharging() const { return charging; }
    bool isDestroyed() const { return destroyed; }
    void destroy() { destroyed = true; }

    EnemyStateMessage makeStateMessage() const;
    void applyState(const EnemyStateMessage& message);
    void applyDeflection(const EnemyDeflectedMessage& message);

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
    void contactPass();
    void judgeContact(int32_t slot);
    void decide();
    void chooseTarget();
    void requestTurn();
};
