#include "game/enemy_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/check.h"
#include "engine/inv_texture.h"
#include "engine/sound.h"
#include "engine/trace.h"
#include "game/map.h"
#include "game/meeting_grid.h"
#include "game/resource_files.h"
#include "net/network_link.h"

namespace EnemyManager {
namespace {

constexpr double SPECIAL_KIND_CHANCE = 0.33;
constexpr int SPECIAL_KIND_COUNT = 3;

std::vector<std::unique_ptr<Enemy>> herd;
// A deque: a crowd makes explosions far faster than they end (one a frame),
// and the one that ends is nearly always at the front, where a deque
// removes it without moving the thousands behind it.
std::deque<Explosion> explosions;
double spawnTimer = SPAWN_INTERVAL;
// The herd by tile as it stood when this frame's pass began.
MeetingGrid grid;
std::vector<MeetingGrid::Entry> gridEntries;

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

void announceDestroyed(size_t id) {
    if (!NetworkLink::isServer())
        return; // nobody to tell: the record would only be built and dropped
    NetworkLink::broadcast(ValueMessage{MSG_ENEMY_DESTROYED, static_cast<uint32_t>(id)},
                           PACKET_RELIABLE);
}

// Filed before any bull of the frame moves. A bull changes only its own
// tile and charge, in its own update, so every later bull still stands where
// it was filed when an earlier one is compared with it.
void fileHerd() {
    gridEntries.clear();
    for (const auto& bull : herd)
        if (bull)
            gridEntries.push_back(
                {bull->id, bull->getNearestX(), bull->getNearestY(), bull->isCharging()});
    grid.build(gridEntries);
}

// Bull i against every later bull as it stands before its own update this
// frame; bulls already destroyed still count, so one can meet several. Only
// bulls on its tile can meet it, and when it walks only the charging ones:
// the grid gives exactly those, in id order, as the walk over the whole herd
// would meet them, so every bull it gives is a collision.
void collideWithLater(size_t i) {
    Enemy& bull = *herd[i];
    const int32_t x = bull.getNearestX(), y = bull.getNearestY();
    const MeetingGrid::Ids later = grid.laterOn(x, y, static_cast<uint32_t>(i), !bull.isCharging());
    for (const uint32_t j : later) {
        if (!herd[j])
            continue;
        bull.destroy();
        herd[j]->destroy();
        explosions.emplace_back(x, y);
        trace("bulls %zu and %u collide at (%d, %d)", i, j, x, y);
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

// The explosions in order, each stepped until one ends; that one goes and
// the rest wait for the next update.
void updateExplosions(double dt) {
    // A pass between two ticks of the clock steps by nothing: no explosion
    // changes (its blink timer is above zero between steps) and none ends.
    if (dt == 0)
        return;
    for (size_t i = 0; i < explosions.size(); ++i) {
        explosions[i].update(dt);
        if (explosions[i].isFinished()) {
            explosions.erase(explosions.begin() + static_cast<long>(i));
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

void countDownSpawn(const Map& map, double dt) {
    spawnTimer -= dt;
    if (spawnTimer <= 0) {
        spawn(&map);
        spawnTimer = SPAWN_INTERVAL;
    }
}

} // namespace

// A second call (a test that builds the session twice) replaces the pictures
// and sounds instead of leaking the first set.
void loadResources() {
    reloadTexture(propellerTexture, ResourceFiles::BULL_PROPELLER);
    for (int kind = 0; kind < ENEMY_KIND_COUNT; ++kind)
        reloadTexture(bodyTextures[kind], ResourceFiles::BULL_BODIES[kind]);
    reloadTexture(whiteCircle, ResourceFiles::WHITE_CIRCLE);
    reloadTexture(blackCircle, ResourceFiles::BLACK_CIRCLE);
    reloadSound(explosionSound, ResourceFiles::EXPLOSION_SOUND);
    reloadSound(chargeSound, ResourceFiles::CHARGE_SOUND);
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

void update(const PlayContext& play, double dt) {
    const bool authority = play.isAuthority();
    if (authority) {
        countDownSpawn(play.map, dt);
        fileHerd();
    }
    for (size_t i = 0; i < herd.size(); ++i) {
        if (!herd[i])
            continue;
        herd[i]->update(play, dt);
        if (authority)
            collideWithLater(i);
    }
    removeOneDestroyed();
    updateExplosions(dt);
    if (isTraceOn())
        traceHerdEachSecond();
}

void traceHerd() {
    if (isTraceOn())
        traceHerdEachSecond();
}

void draw(const Map& map) {
    for (const auto& bull : herd) {
        if (bull)
            bull->draw(map);
    }
    for (const Explosion& explosion : explosions)
        explosion.draw(map);
}

void broadcastStates() {
    for (const auto& bull : herd) {
        if (!bull)
            continue;
        NetworkLink::broadcast(bull->makeStateMessage(), PACKET_UNRELIABLE);
        NetworkLink::broadcast(bull->makeMoveMessage(bull->id, false), PACKET_UNRELIABLE);
    }
}

void spawn(const Map* arena) {
    // An arena without a gap in its border has no entry to place a bull at:
    // it simply gets no bulls, while the countdown goes on running and resetting.
    if (arena == nullptr || !arena->hasEntries())
        return;
    const EnemyKind kind = drawKind();
    const uint32_t id = herdLength();
    // Announced before the bull exists; joined machines build their own copy.
    NetworkLink::broadcast(ValueMessage{MSG_ENEMY_SPAWN, id}, PACKET_RELIABLE);
    add(new Enemy(*arena, kind, id));
    trace("bull %u of kind %d enters at (%d, %d)", id, static_cast<int>(kind), herd.back()->tileX,
          herd.back()->tileY);
}

void add(Enemy* bull) {
    INV_CHECK(bull->id == herd.size(), "enemymanager");
    herd.emplace_back(bull);
}

void createWithId(const Map* arena, uint32_t id) {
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
    if (arena == nullptr || !arena->hasEntries())
        return;
    herd.resize(id);
    add(new Enemy(*arena, Normal, id));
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

const std::deque<Explosion>& getExplosions() {
    return explosions;
}

double getSpawnTimer() {
    return spawnTimer;
}

} // namespace EnemyManager
