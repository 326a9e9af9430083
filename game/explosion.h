#pragma once
// The short blink left where two bulls met: white and black circles taking
// turns on the collision tile, with the explosion sound at its start.
#include <cstdint>

class Map;

constexpr double EXPLOSION_BLINK_PERIOD = 0.07;
constexpr double EXPLOSION_LIFE = 0.58;

class Explosion {
  public:
    // Asks for the explosion sound once.
    Explosion(int32_t x, int32_t y);

    void update(double dt);
    bool isFinished() const { return life <= 0; }
    void draw(const Map& map) const;

    int32_t x = 0;
    int32_t y = 0;
    int32_t frame = 0; // 0 the white circle, 1 the black one
    double blinkTimer = EXPLOSION_BLINK_PERIOD;
    double life = EXPLOSION_LIFE;
};
