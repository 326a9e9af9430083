#pragma once
// The herd: every bull of the running game and the blinking collision effects.
// Slot i holds the bull with id i; ids are never reused until the next reset.
#include <cstdint>
#include <deque>
#include <vector>

#include <SDL_mixer.h>

#include "game/enemy.h"
#include "game/explosion.h"

class InvTexture;
class Map;

namespace EnemyManager {

constexpr double SPAWN_INTERVAL = 5.0;
// A joined machine fills gaps in the ids it is told about, but never by more
// than this many empty slots at once: the host's spawns arrive reliably and in
// order, so only a broken or hostile peer skips that far.
constexpr uint32_t MAX_ID_GAP = 1024;
// A joined machine's herd holds at most this many ids. The host spawns one
// bull each five seconds, so a round would need almost six hours to get
// there; a host that sends more is broken or hostile.
constexpr uint32_t MAX_HERD_LENGTH = 4096;

void loadResources();
// Null before loadResources and for a kind outside the five.
InvTexture* getBodyTexture(int32_t kind);
InvTexture* getPropellerTexture();
// Frame 0 the white circle, 1 the black one; null otherwise.
InvTexture* getExplosionTexture(int32_t frame);
Mix_Chunk* getChargeSound();
Mix_Chunk* getExplosionSound();

void reset();
void update(const PlayContext& play, double dt);
void draw(const Map& map);
// Under the trace, the once-a-second line of where every bull stands, also
// while the game is paused and the herd stands still.
void traceHerd();

void broadcastStates();
// What a joined machine does with its host's news of a new bull; nothing
// while it has no arena.
void createWithId(const Map* arena, uint32_t id);
void remove(uint32_t id);
Enemy* find(uint32_t id);

// Authority only: one new bull of a random kind at a random entry; none
// without an arena.
void spawn(const Map* arena);
// Appends a bull whose id is the herd's length; the herd owns it from then on.
void add(Enemy* bull);

// The herd's length (empty slots included), the number of bulls present, the
// running explosions and the spawn countdown, for the session and its tests.
uint32_t herdLength();
int aliveCount();
int explosionCount();
const std::deque<Explosion>& getExplosions();
double getSpawnTimer();

} // namespace EnemyManager
