#pragma once
// Where each bull stood once a second, by id, as a copy of the real program
// traces it ("TRACE: herd at second N: ..."). Apart from the game's headers,
// whose Tile the test harness's own Tile would meet.
#include <cstdint>
#include <map>

class GameProcess;

struct BullTile {
    int x = 0;
    int y = 0;
};
using HerdTiles = std::map<uint32_t, BullTile>;

// Seconds of the steady clock that every process of the machine shares.
std::map<long long, HerdTiles> herdsBySecond(GameProcess& game);
