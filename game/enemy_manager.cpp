#include "game/enemy_manager.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/trace.h"
#include "engine/check.h"
#include "engine/inv_texture.h"
#include "engine/sound.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/resource_files.h"
#include "net/network_link.h"

namespace EnemyManager {
namespace {

constexpr double SPECIAL_KIND_CHANCE = 0.33;
constexpr int SPECIAL_KIND_COUNT = 3;

std::vector<std::unique_ptr<Enemy>> herd;
std::vector<Explosion> explosions;
double spawnTimer = SPAWN_INTERVAL;

// Loaded once and kept for the whole run, like every picture of the game.
InvTexture* bodyTextures[ENEMY_KIND_COUNT] = {};
InvTexture* propellerTexture = nullptr;
InvTexture* whiteCircle = nullptr;
InvTexture* blackCircle = nullptr;
Mix_Chunk* explosionSound = nullptr;
Mix_Chunk* chargeSound = nullptr;

EnemyKind drawKind() {
    const double chance = (std::rand() % 100) / 100.0;
    if (chance <= SPECIAL_KIND_CHANCE)
        return static_cast<EnemyKind>(1 + std::rand() % SPECIAL_KIND_COUNT);
    return Normal;
}

bool meets(const Enemy& a, const Enemy& b) {
    return a.getNearestY() == b.getNearestY() && a.getNearestX() == b.getNearestX() &&
           (a.isCharging() || b.isCharging());
}

void announceDestroyed(size_t id) {
    NetworkLink::broadcast(ValueMessage{MSG_ENEMY_DESTROYED, static_cast<uint32_t>(id)},
                           PACKET_RELIABLE);
}

// Bull i against every later bull as it stands before its own update this
// frame; bulls already destroyed still count, so one can meet several.
void collideWithLater(size_t i) {
    Enemy& bull = *herd[i];
    for (size_t j = i + 1; j < herd.size(); ++j) {
        if (!herd[j] || !meets(bull, *herd[j]))
            continue;
        bull.destroy();
        herd[j]->destroy();
        explosions.emplace_back(bull.getNearestX(), bull.getNearestY());
        trace("bulls %zu and %zu collide at (%d, %d)", i, j, bull.getNearestX(),
              bull.getNearestY());
        announceDestroyed(i);
        announceDestroyed(j);
    }
}

void removeOneDestroyed() {
    for (auto& slot : herd) {
        if (slot && slot->isDestroyed()) {
            slot.reset();
            return;
        }
    }
}

void updateExplosions(double dt) {
    for (auto it = explosions.begin(); it != explosions.end(); ++it) {
        it->update(dt);
        if (it->isFinished()) {
            explosions.erase(it);
            return;
        }
    }
}

// Under the trace, where every bull stands, once a second of the machine's
// steady clock: copies of the game on one machine print at the same instants,
// so their herds can be laid side by side. It only reads the herd.
void traceHerdEachSecond() {
    static long long lastSecond = -1;
    const long long second = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (second == lastSecond)
        return;
    lastSecond = second;
    std::string bulls;
    for (const auto& bull : herd)
        if (bull && !bull->isDestroyed())
            bulls += " " + std::to_string(bull->id) + " (" + std::to_string(bull->getNearestX()) +
                     ", " + std::to_string(bull->getNearestY()) + ")";
    trace("herd at second %lld:%s", second, bulls.c_str());
}

void countDownSpawn(double dt) {
    spawnTimer -= dt;
    if (spawnTimer <= 0) {
        spawn();
        spawnTimer = SPAWN_INTERVAL;
    }
}

} // namespace

void loadResources() {
    propellerTexture = new InvTexture(ResourceFiles::BULL_PROPELLER);
    for (int kind = 0; kind < ENEMY_KIND_COUNT; ++kind)
        bodyTextures[kind] = new InvTexture(ResourceFiles::BULL_BODIES[kind]);
    whiteCircle = new InvTexture(ResourceFiles::WHITE_CIRCLE);
    blackCircle = new InvTexture(ResourceFiles::BLACK_CIRCLE);
    explosionSound = loadSound(ResourceFiles::EXPLOSION_SOUND);
    chargeSound = loadSound(ResourceFiles::CHARGE_SOUND);
}

InvTexture* getBodyTexture(int32_t kind) {
    if (kind < 0 || kind >= ENEMY_KIND_COUNT)
        return nullptr;
    return bodyTextures[kind];
}

InvTexture* getPropellerTexture() {
    return propellerTexture;
}

InvTexture* getExplosionTexture(int32_t frame) {
    if (frame == 0)
        return whiteCircle;
    if (frame == 1)
        return blackCircle;
    return nullptr;
}

Mix_Chunk* getChargeSound() {
    return chargeSound;
}

Mix_Chunk* getExplosionSound() {
    return explosionSound;
}

void reset() {
    herd.clear();
    spawnTimer = SPAWN_INTERVAL;
    explosions.clear();
}

void update(double dt) {
    const bool authority = Enemy::isAuthority();
    if (authority)
        countDownSpawn(dt);
    for (size_t i = 0; i < herd.size(); ++i) {
        if (!herd[i])
            continue;
        herd[i]->update(dt);
        if (authority)
            collideWithLater(i);
    }
    removeOneDestroyed();
    updateExplosions(dt);
    if (isTraceOn())
        traceHerdEachSecond();
}

void draw() {
    if (getEngineScreen()->getMap() == nullptr)
        return;
    for (const auto& bull : herd) {
        if (bull)
            bull->draw();
    }
    for (const Explosion& explosion : explosions)
        explosion.draw();
}

void broadcastStates() {
    for (const auto& bull : herd) {
        if (!bull)
            continue;
        NetworkLink::broadcast(bull->makeStateMessage(), PACKET_UNRELIABLE);
        NetworkLink::broadcast(bull->makeMoveMessage(bull->id, false), PACKET_UNRELIABLE);
    }
}

void spawn() {
    // An arena without a gap in its border has no entry to place a bull at:
    // it simply gets no bulls, while the countdown goes on running and resetting.
    const Map* map = getEngineScreen()->getMap();
    if (map == nullptr || !map->hasEntries())
        return;
    const EnemyKind kind = drawKind();
    const uint32_t id = herdLength();
    // Announced before the bull exists; joined machines build their own copy.
    NetworkLink::broadcast(ValueMessage{MSG_ENEMY_SPAWN, id}, PACKET_RELIABLE);
    add(new Enemy(kind, id));
    trace("bull %u of kind %d enters at (%d, %d)", id, static_cast<int>(kind), herd.back()->tileX,
          herd.back()->tileY);
}

void add(Enemy* bull) {
    INV_CHECK(bull->id == herd.size(), "enemymanager");
    herd.emplace_back(bull);
}

void createWithId(uint32_t id) {
    if (id < herd.size())
        return;
    if (id - herd.size() > MAX_ID_GAP)
        return;
    if (id >= MAX_HERD_LENGTH) {
        trace("bull %u refused: the herd is full", id);
        return;
    }
    // Our copy of the host's arena may not have arrived or may have no gap to
    // enter through; the host's next messages then find no bull and are dropped.
    const Map* map = getEngineScreen()->getMap();
    if (map == nullptr || !map->hasEntries())
        return;
    herd.resize(id);
    add(new Enemy(Normal, id));
}

void remove(uint32_t id) {
    if (id < herd.size())
        herd[id].reset();
}

Enemy* find(uint32_t id) {
    if (id >= herd.size())
        return nullptr;
    return herd[id].get();
}

uint32_t herdLength() {
    return static_cast<uint32_t>(herd.size());
}

int aliveCount() {
    int count = 0;
    for (const auto& bull : herd)
        count += bull ? 1 : 0;
    return count;
}

int explosionCount() {
    return static_cast<int>(explosions.size());
}

const std::vector<Explosion>& getExplosions() {
    return explosions;
}

double getSpawnTimer() {
    return spawnTimer;
}

} // namespace EnemyManager
