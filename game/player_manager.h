#pragma once
// The roster: four slots, each empty or holding the helicopter whose id is the
// slot. It owns the players and shares the helicopters' pictures.
#include <cstdint>

#include "game/player.h"

class InvTexture;

namespace PlayerManager {

void loadResources();
// The picture of a slot's frame, or null before the pictures are loaded.
InvTexture* getTexture(int32_t slot, int32_t frame);

void add(Player* player);
void remove(int32_t slot);
void clear();
Player* getPlayer(int32_t slot);
int32_t firstFreeSlot();
Player* findByHost(uint32_t host);
void resetPlayers();
void updateAll(double dt);
void drawAll();

} // namespace PlayerManager
