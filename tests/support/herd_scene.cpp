#include "support/herd_scene.h"

#include "game/enemy_manager.h"

namespace HerdScene {

Enemy& heldBull(GridPoint tile, bool charging, EnemyKind kind) {
    auto bull = makeBull(kind, EnemyManager::herdLength(), tile, Heading{1, 0});
    bull->dirX = 1;
    bull->progress = 0.1f;
    bull->speed = 0.0f;
    bull->charging = charging;
    Enemy& held = *bull;
    EnemyManager::add(bull.release());
    return held;
}

} // namespace HerdScene
