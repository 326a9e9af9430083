#include "game/fingerprint.h"

#include <cstddef>

#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/player_manager.h"

namespace {

// FNV-1a over 64 bits: quick, and any changed bit changes the sum.
class Hash {
  public:
    void add(const void* bytes, size_t length) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < length; ++i) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    void add(int32_t v) { add(&v, sizeof v); }
    void add(uint32_t v) { add(&v, sizeof v); }
    void add(bool v) { add(static_cast<int32_t>(v)); }
    // By their bits: a float that differs in its last place differs here.
    void add(float v) { add(&v, sizeof v); }
    void add(double v) { add(&v, sizeof v); }
    uint64_t get() const { return value; }

  private:
    uint64_t value = 14695981039346656037ull;
};

void addMover(Hash& hash, const MovingThing& thing) {
    hash.add(thing.tileX);
    hash.add(thing.tileY);
    hash.add(thing.dirX);
    hash.add(thing.dirY);
    hash.add(thing.progress);
    hash.add(thing.speed);
    hash.add(thing.angle);
    hash.add(thing.targetAngle);
}

void addHelicopter(Hash& hash, const Player& player) {
    hash.add(player.getId());
    addMover(hash, player);
    hash.add(player.dead);
    hash.add(player.score);
    hash.add(player.dodgeX);
    hash.add(player.dodgeY);
    hash.add(player.dodgeTime);
    hash.add(player.dodgeUsed);
    hash.add(player.tauntTime);
}

void addBull(Hash& hash, const Enemy& bull) {
    hash.add(bull.id);
    addMover(hash, bull);
    hash.add(bull.kind);
    hash.add(bull.charging);
    hash.add(bull.deflected);
    hash.add(bull.curveUsed);
    hash.add(bull.knuckleCount);
    hash.add(bull.destroyed);
}

} // namespace

namespace Fingerprint {

uint64_t ofMatch() {
    Hash hash;
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        hash.add(player != nullptr);
        if (player != nullptr)
            addHelicopter(hash, *player);
    }
    const uint32_t length = EnemyManager::herdLength();
    hash.add(length);
    for (uint32_t id = 0; id < length; ++id) {
        const Enemy* bull = EnemyManager::find(id);
        hash.add(bull != nullptr);
        if (bull != nullptr)
            addBull(hash, *bull);
    }
    return hash.get();
}

} // namespace Fingerprint
