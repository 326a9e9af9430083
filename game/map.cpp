// placeholder until the arena lands
#include "game/map.h"
#include "engine/inv_texture.h"
Layout Layout::fromRows(const std::vector<std::string>&) {
    return Layout();
}
Layout Layout::fromPicture(const InvTexture&) {
    return Layout();
}
void Map::loadResources() {}
Map::Map(const InvTexture& p) : Map(Layout::fromPicture(p)) {}
Map::Map(const Layout&) {}
Vector2 Map::tileToScreen(int32_t x, int32_t y) const {
    return Vector2(x * 32.0f, y * 32.0f);
}
bool Map::inBounds(int32_t, int32_t) const {
    return false;
}
Tile Map::getTile(int32_t, int32_t) const {
    return Tile();
}
bool Map::isFree(int32_t, int32_t) const {
    return true;
}
bool Map::isLineClear(int32_t, int32_t, int32_t, int32_t) const {
    return true;
}
void Map::resetSpawns() {}
Vector2 Map::nextSpawn() {
    return Vector2();
}
Vector2 Map::getRandomEntry() const {
    return Vector2();
}
void Map::draw() const {}
