#include "game/map.h"

#include <algorithm>
#include <cstdlib>

#include "app/settings.h"
#include "engine/check.h"
#include "engine/inv_texture.h"
#include "engine/picture_pixels.h"
#include "game/resource_files.h"
#include "net/messages.h"

static_assert(MAX_PLAYERS == WireLimits::PLAYER_SLOTS, "the records name every slot and no other");

namespace {

constexpr int PIECE_COUNT = 7;
constexpr int32_t NO_PIECE = -1;
constexpr int32_t WALL_CORNER = 0;
constexpr int32_t WALL_END = 1;
constexpr int32_t WALL_LINE = 2;
constexpr int32_t WALL_T_JUNCTION = 3;
constexpr int32_t WALL_SINGLE = 4;
constexpr int32_t CROWD_LINES = 5;
constexpr int32_t CROWD_CORNER = 6;

// Shared by every map and by the arena's batched drawing, kept for the whole run.
InvTexture* piecePictures[PIECE_COUNT] = {};
InvTexture* sandPicture = nullptr;

// Which neighbours of an interior wall cell are walls, as bits.
constexpr int WALL_UP = 1;
constexpr int WALL_DOWN = 2;
constexpr int WALL_LEFT = 4;
constexpr int WALL_RIGHT = 8;

struct WallChoice {
    bool setsPiece;
    int32_t piece;
    bool setsRotation;
    float rotation;
};

// Indexed by the neighbour bits. A cell with no wall neighbour keeps its zero
// rotation; one walled in on all four sides keeps the zero-filled piece and
// rotation it started with, which shows a Wall Corner.
constexpr WallChoice WALL_CHOICES[16] = {
    {true, WALL_SINGLE, false, 0.0f},      // none
    {true, WALL_END, true, 180.0f},        // U
    {true, WALL_END, true, 0.0f},          // D
    {true, WALL_LINE, true, 0.0f},         // U D
    {true, WALL_END, true, 270.0f},        // L
    {true, WALL_CORNER, true, 180.0f},     // U L
    {true, WALL_CORNER, true, 270.0f},     // D L
    {true, WALL_T_JUNCTION, true, 180.0f}, // U D L
    {true, WALL_END, true, 90.0f},         // R
    {true, WALL_CORNER, true, 90.0f},      // U R
    {true, WALL_CORNER, true, 0.0f},       // D R
    {true, WALL_T_JUNCTION, true, 0.0f},   // U D R
    {true, WALL_LINE, true, 90.0f},        // L R
    {true, WALL_T_JUNCTION, true, 90.0f},  // U L R
    {true, WALL_T_JUNCTION, true, 270.0f}, // D L R
    {false, WALL_CORNER, false, 0.0f},     // all four
};

bool isBlack(const Color& c) {
    return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f;
}

bool isPureBlue(const Color& c) {
    return c.r == 0.0f && c.g == 0.0f && c.b == 1.0f;
}

} // namespace

Layout Layout::fromRows(const std::vector<std::string>& rows) {
    Layout layout;
    layout.height = static_cast<int32_t>(rows.size());
    layout.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    layout.cells.assign(static_cast<size_t>(layout.width) * layout.height, LAYOUT_FLOOR);
    for (int32_t y = 0; y < layout.height; ++y) {
        const std::string& row = rows[y];
        INV_CHECK(static_cast<int32_t>(row.size()) == layout.width, "map");
        for (int32_t x = 0; x < layout.width; ++x) {
            LayoutCell& cell = layout.cells[static_cast<size_t>(x) * layout.height + y];
            if (row[x] == '#')
                cell = LAYOUT_SOLID;
            else if (row[x] == 'S')
                cell = LAYOUT_SPAWN;
        }
    }
    return layout;
}

// Only red, green and blue decide; a transparent black pixel is still a wall.
// The picture is read back once, not once a pixel: that grew with the fourth
// power of the side and took seconds for an arena of a hundred tiles.
Layout Layout::fromPicture(const InvTexture& picture, const std::string& source) {
    return fromPixels(picture.getWidth(), picture.getHeight(), picture.getPixels(), source);
}

// The game's arenas are read on the processor: the rules need no window.
Layout Layout::fromFile(const std::string& path) {
    const PicturePixels picture = PicturePixels::load(path.c_str());
    return fromPixels(picture.width, picture.height, picture.pixels, path);
}

Layout Layout::fromPixels(uint32_t width, uint32_t height, const std::vector<Color>& pixels,
                          const std::string& source) {
    Layout layout;
    layout.source = source;
    layout.width = static_cast<int32_t>(width);
    layout.height = static_cast<int32_t>(height);
    INV_CHECK_DETAIL(layout.width <= MAX_ARENA_SIDE && layout.height <= MAX_ARENA_SIDE, "map",
                     source);
    layout.cells.assign(static_cast<size_t>(layout.width) * layout.height, LAYOUT_FLOOR);
    for (int32_t x = 0; x < layout.width; ++x) {
        for (int32_t y = 0; y < layout.height; ++y) {
            const Color& pixel = pixels[static_cast<size_t>(y) * layout.width + x];
            LayoutCell& cell = layout.cells[static_cast<size_t>(x) * layout.height + y];
            if (isBlack(pixel))
                cell = LAYOUT_SOLID;
            else if (isPureBlue(pixel))
                cell = LAYOUT_SPAWN;
        }
    }
    return layout;
}

// A second call (a test that builds the session twice) replaces the pictures
// instead of leaking the first set.
void Map::loadResources() {
    for (int i = 0; i < PIECE_COUNT; ++i) {
        delete piecePictures[i];
        piecePictures[i] = new InvTexture(ResourceFiles::TILE_PIECES[i]);
    }
    delete sandPicture;
    sandPicture = new InvTexture(ResourceFiles::SAND);
}

const InvTexture* Map::getPiecePicture(int32_t piece) {
    return piece >= 0 && piece < PIECE_COUNT ? piecePictures[piece] : nullptr;
}

const InvTexture* Map::getSandPicture() {
    return sandPicture;
}

Map::Map(const InvTexture& layoutPicture, const std::string& source)
    : Map(Layout::fromPicture(layoutPicture, source)) {}

Map::Map(const Layout& layout) : width(layout.width), height(layout.height) {
    grid.assign(static_cast<size_t>(width) * height, Tile());
    originX = (getScreenWidth() - width * TILE_SIZE) / 2;
    originY = (getScreenHeight() - height * TILE_SIZE) / 2;

    currentSpawn = 0;
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            const LayoutCell kind = layout.at(x, y);
            if (kind == LAYOUT_SOLID)
                cell(x, y).solid = true;
            else if (kind == LAYOUT_SPAWN)
                recordSpawn(x, y);
        }
    }
    INV_CHECK_DETAIL(currentSpawn == MAX_PLAYERS, "map", layout.source);

    chooseWallPieces();
    buildEntries();
}

// Spawns beyond the fourth are only counted, so the check after the scan
// refuses the layout without anything written past the four slots.
void Map::recordSpawn(int32_t x, int32_t y) {
    if (currentSpawn < MAX_PLAYERS)
        spawns[currentSpawn] = Vector2(static_cast<float>(x), static_cast<float>(y));
    ++currentSpawn;
}

void Map::chooseWallPieces() {
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
            choosePiece(x, y);
}

void Map::choosePiece(int32_t x, int32_t y) {
    Tile& tile = cell(x, y);
    if (!tile.solid) {
        tile.piece = NO_PIECE;
        return;
    }
    const bool left = x == 0;
    const bool right = x == width - 1;
    const bool top = y == 0;
    const bool bottom = y == height - 1;
    if (left || right) {
        if (top || bottom) {
            tile.piece = CROWD_CORNER;
            tile.rotation = left ? (top ? 0.0f : 90.0f) : (top ? 270.0f : 180.0f);
        } else {
            tile.piece = CROWD_LINES;
            tile.rotation = left ? 90.0f : 270.0f;
        }
        return;
    }
    if (top || bottom) {
        tile.piece = CROWD_LINES;
        tile.rotation = top ? 0.0f : 180.0f;
        return;
    }
    const int walls = (isFree(x, y - 1) ? 0 : WALL_UP) | (isFree(x, y + 1) ? 0 : WALL_DOWN) |
                      (isFree(x - 1, y) ? 0 : WALL_LEFT) | (isFree(x + 1, y) ? 0 : WALL_RIGHT);
    const WallChoice& choice = WALL_CHOICES[walls];
    if (choice.setsPiece)
        tile.piece = choice.piece;
    if (choice.setsRotation)
        tile.rotation = choice.rotation;
}

// Entries lie one tile outside each gap: top and bottom per column first,
// then left and right per row, so a gap at a corner gives two.
void Map::buildEntries() {
    for (int32_t x = 0; x < width; ++x) {
        if (!cell(x, 0).solid)
            entries.push_back(Vector2(static_cast<float>(x), -1.0f));
        if (!cell(x, height - 1).solid)
            entries.push_back(Vector2(static_cast<float>(x), static_cast<float>(height)));
    }
    for (int32_t y = 0; y < height; ++y) {
        if (!cell(0, y).solid)
            entries.push_back(Vector2(-1.0f, static_cast<float>(y)));
        if (!cell(width - 1, y).solid)
            entries.push_back(Vector2(static_cast<float>(width), static_cast<float>(y)));
    }
}

Vector2 Map::tileToScreen(int32_t x, int32_t y) const {
    return Vector2(static_cast<float>(x * TILE_SIZE + originX),
                   static_cast<float>(y * TILE_SIZE + originY));
}

bool Map::inBounds(int32_t x, int32_t y) const {
    return x >= 0 && x < width && y >= 0 && y < height;
}

Tile Map::getTile(int32_t x, int32_t y) const {
    INV_CHECK(inBounds(x, y), "map");
    return cell(x, y);
}

bool Map::isFree(int32_t x, int32_t y) const {
    return !(inBounds(x, y) && cell(x, y).solid);
}

bool Map::isSolidInGrid(int32_t x, int32_t y) const {
    return inBounds(x, y) && cell(x, y).solid;
}

// Meant for two tiles of one row or one column; both ends count, and tiles
// outside the grid never block.
bool Map::isLineClear(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x1 != x2) {
        for (int32_t x = x1; x <= x2; ++x)
            if (isSolidInGrid(x, y1))
                return false;
        return true;
    }
    if (y1 == y2)
        return true;
    for (int32_t y = y1; y <= y2; ++y)
        if (isSolidInGrid(x1, y))
            return false;
    return true;
}

void Map::resetSpawns() {
    currentSpawn = 0;
}

// Past the fourth spawn since the last reset (machines that left and others
// that joined during a round) the spawns are handed out again from the first,
// so late arrivals spread over the four instead of reading past them.
Vector2 Map::nextSpawn() {
    if (!(currentSpawn < MAX_PLAYERS))
        currentSpawn = 0;
    return spawns[currentSpawn++];
}

Vector2 Map::getSpawn(int k) const {
    INV_CHECK(k >= 0 && k < MAX_PLAYERS, "map");
    return spawns[k];
}

// Without a gap in the border there is no entry to pick (and no remainder by
// zero to take): the herd asks hasEntries first and spawns nothing. Should
// anyone ask anyway, the tile outside the top-left corner comes back and no
// random number is used.
Vector2 Map::getRandomEntry() const {
    if (entries.empty())
        return Vector2(-1.0f, -1.0f);
    const size_t index = static_cast<size_t>(std::rand()) % entries.size();
    return entries[index];
}

void Map::draw() const {
    if (sandPicture == nullptr)
        return; // a session built without pictures draws no arena
    const Vector2 centre(TILE_SIZE / 2, TILE_SIZE / 2);
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            const Vector2 anchor = tileToScreen(x, y);
            sandPicture->draw(anchor, centre, 0.0f);
            const Tile& tile = cell(x, y);
            if (tile.piece >= 0)
                piecePictures[tile.piece]->draw(anchor, centre, tile.rotation);
        }
    }
}
