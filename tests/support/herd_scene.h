#pragma once
// The arenas and the held bulls that the herd's rules and the herd's pictures
// are tested with.
#include <string>
#include <vector>

#include "game/enemy.h"
#include "support/arena_session.h"

namespace HerdScene {

// 11 x 9, one gap at (5, 0), so every bull enters at (5, -1).
inline const std::vector<std::string> ARENA = {
    "#####.#####", "#S.......S#", "#.........#", "#.........#", "#.........#",
    "#.........#", "#.........#", "#S.......S#", "###########",
};
inline const std::vector<std::string> CLOSED_ARENA = {
    "#########", "#S.....S#", "#.......#", "#S.....S#", "#########",
};
inline constexpr GridPoint MIDDLE{5, 4};

// A bull of the herd (id = the herd's length) held still on a tile: speed 0
// and a step just begun, so it neither moves nor decides.
Enemy& heldBull(GridPoint tile, bool charging, EnemyKind kind = Normal);

} // namespace HerdScene
