#pragma once
// Where a helicopter that comes in during a game starts: a machine that joins
// or a pilot the host adds. The round's reset gives the present helicopters
// the spawn points in slot order, so a newcomer takes the one its slot's rank
// would give it, unless a helicopter already stands there.
#include <cstdint>

#include "engine/vector2.h"

class Map;

namespace SpawnChoice {

// The spawn for a helicopter about to join the roster in this slot.
Vector2 spawnForSlot(const Map& map, int32_t slot);

} // namespace SpawnChoice
