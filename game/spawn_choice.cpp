#include "game/spawn_choice.h"

#include "game/map.h"
#include "game/player_manager.h"

namespace {

bool standsOn(const Player& player, Vector2 spawn) {
    return player.getNearestX() == static_cast<int32_t>(spawn.x) &&
           player.getNearestY() == static_cast<int32_t>(spawn.y);
}

bool isTaken(Vector2 spawn, int32_t newcomer) {
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        if (slot != newcomer && player != nullptr && standsOn(*player, spawn))
            return true;
    }
    return false;
}

// The rank of the slot among the slots present once it is in the roster.
int rankOf(int32_t slot) {
    int rank = 0;
    for (int32_t lower = 0; lower < slot; ++lower)
        if (PlayerManager::getPlayer(lower) != nullptr)
            ++rank;
    return rank;
}

} // namespace

namespace SpawnChoice {

Vector2 spawnForSlot(const Map& map, int32_t slot) {
    const int rank = rankOf(slot);
    for (int k = 0; k < MAX_PLAYERS; ++k) {
        const Vector2 spawn = map.getSpawn((rank + k) % MAX_PLAYERS);
        if (!isTaken(spawn, slot))
            return spawn;
    }
    return map.getSpawn(rank % MAX_PLAYERS);
}

} // namespace SpawnChoice
