#pragma once
// The herd: every bull of the running game and the blinking collision effects.
// Slot i holds the bull with id i; ids are never reused until the next reset.
#include <cstdint>

#include <SDL_mixer.h>

#include "game/enemy.h"

class InvTexture;

namespace EnemyManager {

void loadResources();
InvTexture* getBodyTexture(int32_t kind);
InvTexture* getPropellerTexture();
Mix_Chunk* getChargeSound();

void reset();
void update(double dt);
void draw();

void broadcastStates();
void createWithId(uint32_t id);
void remove(uint32_t id);
Enemy* find(uint32_t id);

// Authority only: one new bull of a random kind at a random entry.
void spawn();
void add(Enemy* bull);

// The herd's length (empty slots included), the number of bulls alive, the
// running explosions and the spawn countdown, for the session and its tests.
uint32_t herdLength();
int aliveCount();
int explosionCount();
double getSpawnTimer();

} // namespace EnemyManager
