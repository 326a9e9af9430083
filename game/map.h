#pragma once
// The bullring: a grid of 32 x 32 pixel tiles built from a layout picture in
// which one pixel is one tile (black solid, pure blue a spawn, else floor).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/color.h"
#include "engine/vector2.h"

class InvTexture;

constexpr int MAX_PLAYERS = 4;
constexpr int TILE_SIZE = 32;
// The largest arena, in tiles each way: twice the window's width already.
constexpr int MAX_ARENA_SIDE = 64;

struct Tile {
    bool solid = false;
    int32_t piece = 0; // -1 sand only, else 0..6 (see the piece pictures)
    float rotation = 0.0f;
};

// One cell of a layout as the picture classifies it.
enum LayoutCell : uint8_t { LAYOUT_FLOOR = 0, LAYOUT_SOLID = 1, LAYOUT_SPAWN = 2 };

// A layout read from its picture (or written by a test), column-major like the grid.
struct Layout {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<LayoutCell> cells; // index x * height + y
    std::string source;            // the picture's file, for the checks that refuse it

    LayoutCell at(int32_t x, int32_t y) const { return cells[x * height + y]; }
    // Rows of text, all as wide as the first: '#' solid, 'S' spawn, anything else floor.
    static Layout fromRows(const std::vector<std::string>& rows);
    // A picture more than MAX_ARENA_SIDE tiles wide or high stops the program
    // with a check that names the source.
    static Layout fromPicture(const InvTexture& picture, const std::string& source = "");
    // The same from the picture's file, read with no window (a Resource path).
    static Layout fromFile(const std::string& path);
    static Layout fromPixels(uint32_t width, uint32_t height, const std::vector<Color>& pixels,
                             const std::string& source);
};

class Map {
  public:
    // The tile pictures of every map and of the arena's batched drawing.
    static void loadResources();
    // Null before loadResources and for a piece outside 0..6.
    static const InvTexture* getPiecePicture(int32_t piece);
    static const InvTexture* getSandPicture();

    explicit Map(const InvTexture& layoutPicture, const std::string& source = "");
    explicit Map(const Layout& layout);
    ~Map() = default;
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    Vector2 tileToScreen(int32_t x, int32_t y) const;
    bool inBounds(int32_t x, int32_t y) const;
    Tile getTile(int32_t x, int32_t y) const;
    bool isFree(int32_t x, int32_t y) const;
    bool isLineClear(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void resetSpawns();
    // Past the fourth since the last reset it starts again from spawn 0.
    Vector2 nextSpawn();
    // The k-th spawn point (0 to 3), whatever nextSpawn has handed out.
    Vector2 getSpawn(int k) const;
    bool hasEntries() const { return !entries.empty(); }
    const std::vector<Vector2>& getEntries() const { return entries; }
    // (-1, -1), drawing no random number, when there is no entry at all.
    Vector2 getRandomEntry() const;
    void draw() const;

  private:
    Tile& cell(int32_t x, int32_t y) { return grid[static_cast<size_t>(x) * height + y]; }
    const Tile& cell(int32_t x, int32_t y) const {
        return grid[static_cast<size_t>(x) * height + y];
    }
    void recordSpawn(int32_t x, int32_t y);
    void chooseWallPieces();
    void choosePiece(int32_t x, int32_t y);
    void buildEntries();
    bool isSolidInGrid(int32_t x, int32_t y) const;

    int32_t currentSpawn = 0;
    Vector2 spawns[MAX_PLAYERS];
    std::vector<Vector2> entries;
    int32_t width = 0;
    int32_t height = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    std::vector<Tile> grid; // width columns of height tiles
};
