// placeholder
#include "game/enemy_manager.h"
namespace EnemyManager {
void loadResources() {}
InvTexture* getBodyTexture(int32_t) {
    return nullptr;
}
InvTexture* getPropellerTexture() {
    return nullptr;
}
Mix_Chunk* getChargeSound() {
    return nullptr;
}
void reset() {}
void update(double) {}
void draw() {}
void broadcastStates() {}
void createWithId(uint32_t) {}
void remove(uint32_t) {}
Enemy* find(uint32_t) {
    return nullptr;
}
void spawn() {}
void add(Enemy*) {}
uint32_t herdLength() {
    return 0;
}
int aliveCount() {
    return 0;
}
int explosionCount() {
    return 0;
}
double getSpawnTimer() {
    return 5.0;
}
} // namespace EnemyManager
