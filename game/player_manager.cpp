// placeholder
#include "game/player_manager.h"
namespace PlayerManager {
static Player* players[4] = {};
void loadResources() {}
InvTexture* getTexture(int32_t, int32_t) {
    return nullptr;
}
void add(Player* p) {
    players[p->getId()] = p;
}
void remove(int32_t s) {
    if (s >= 0 && s < 4) {
        delete players[s];
        players[s] = nullptr;
    }
}
void clear() {
    for (int i = 0; i < 4; i++)
        remove(i);
}
Player* getPlayer(int32_t s) {
    return s >= 0 && s < 4 ? players[s] : nullptr;
}
int32_t firstFreeSlot() {
    for (int i = 0; i < 4; i++)
        if (!players[i])
            return i;
    return -1;
}
Player* findByHost(uint32_t) {
    return nullptr;
}
void resetPlayers() {}
void updateAll(double) {}
void drawAll() {}
} // namespace PlayerManager
