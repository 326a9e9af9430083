#pragma once
// The roster: four slots, each empty or holding the helicopter whose id is the
// slot. It owns the players and shares the helicopters' pictures.
#include <cstdint>

#include "game/player.h"

class InvTexture;
class Map;

namespace PlayerManager {

void loadResources();
// The picture of a slot's frame, or null before the pictures are loaded.
InvTexture* getTexture(int32_t slot, int32_t frame);

void add(Player* player);
void remove(int32_t slot);
void clear();
Player* getPlayer(int32_t slot);
// The four slots, each null or its helicopter, for the play context.
Player* const* slots();
int32_t firstFreeSlot();
Player* findByHost(uint32_t host);
// Every present helicopter back to the round's start, on the arena's spawns.
void resetPlayers(Map& map);
void updateAll(const PlayContext& play, double dt);
void drawAll(const Map& map);

// Each helicopter's number (1 to 4) drawn on it and on its badge, for players
// who cannot tell the helicopters' colours apart (the `markers` setting).
void setMarkers(bool on);
bool hasMarkers();

} // namespace PlayerManager
