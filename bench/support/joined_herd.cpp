/*
 * Copies LanGame's herds into BullTile maps; a second with no bulls gets no entry.
 */
#include "support/joined_herd.h"

#include "support/lan_game.h"

std::map<long long, HerdTiles> herdsBySecond(GameProcess& game) {
    std::map<long long, HerdTiles> herds;
    for (const auto& [second, herd] : LanGame::herdsBySecond(game))
        for (const auto& [id, tile] : herd)
            herds[second][id] = BullTile{tile.x, tile.y};
    return herds;
}
