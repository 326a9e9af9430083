#pragma once
// The arena as the game draws it every frame: prepared once when a map is
// built, then drawn in a handful of batches, one per tile picture, instead of
// a bind, a matrix push and a quad for every layer of every cell. It puts the
// same pixels on the screen as Map::draw, the per-cell drawing.
class Map;

namespace ArenaRenderer {

// It draws with the map's tile pictures (Map::loadResources), which it does not
// load itself. Builds the prepared form of the map's tiles; none discards it.
// The form keeps no reference to the map. Without the pictures nothing is
// prepared and the arena draws nothing, as the per-cell drawing does.
void prepare(const Map* map);
void draw();

// How many batches (one texture, one glBegin) a draw takes; 0 when none is prepared.
int batchCount();

} // namespace ArenaRenderer
