// The arena drawn from its prepared batches against the per-cell drawing of
// the map, on the real framebuffer of the game's window: every pixel must be
// the same, for the three arenas of the game, for a test arena with every
// kind of wall cell, for an arena wider than the window, and for tile
// pictures larger than a tile, whose overlaps only the per-cell order gets right.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/inv_texture.h"
#include "engine/resource_path.h"
#include "game/arena_renderer.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/resource_files.h"
#include "support/build_tree.h"
#include "support/display.h"
#include "support/picture.h"
#include "support/png_writer.h"

namespace {

// 13 x 9: a 3 x 3 block (its centre has four wall neighbours, its edges three,
// its corners two at right angles), a vertical and a horizontal line of three
// (two in line, and the one-neighbour ends), a single wall, the crowd with
// three corners, and gaps on every side, one of them in a corner cell.
const std::vector<std::string> EVERY_WALL_CASE = {
    "#####.######.", //
    "#S.........S#", //
    "#.###..#....#", //
    "#.###..#..#.#", //
    "..###..#....#", //
    "#...........#", //
    "#.###........", //
    "#S.........S#", //
    "######.######", //
};

// Rows of a ring arena of the given size with a gap on each side.
std::vector<std::string> ringRows(int width, int height) {
    std::vector<std::string> rows(height, std::string(width, '.'));
    for (int x = 0; x < width; ++x)
        rows[0][x] = rows[height - 1][x] = '#';
    for (int y = 0; y < height; ++y)
        rows[y][0] = rows[y][width - 1] = '#';
    rows[0][width / 2] = rows[height - 1][width / 3] = '.';
    rows[height / 2][0] = rows[height / 3][width - 1] = '.';
    rows[1][1] = rows[1][width - 2] = rows[height - 2][1] = rows[height - 2][width - 2] = 'S';
    rows[height / 2][width / 2] = rows[height / 2][width / 2 + 1] = '#';
    return rows;
}

int wallNeighbours(const Map& map, int x, int y) {
    return (map.isFree(x, y - 1) ? 0 : 1) | (map.isFree(x, y + 1) ? 0 : 2) |
           (map.isFree(x - 1, y) ? 0 : 4) | (map.isFree(x + 1, y) ? 0 : 8);
}

std::string describePixel(const Picture& picture, int x, int y) {
    std::ostringstream text;
    text << "(" << x << ", " << y << ") " << describe(picture.at(x, y));
    return text.str();
}

// Every pixel of the window alike; the first few that differ are named.
void expectSamePixels(const Picture& reference, const Picture& prepared) {
    ASSERT_EQ(reference.getWidth(), prepared.getWidth());
    ASSERT_EQ(reference.getHeight(), prepared.getHeight());
    long differing = 0;
    for (int y = 0; y < reference.getHeight(); ++y)
        for (int x = 0; x < reference.getWidth(); ++x)
            if (reference.at(x, y) != prepared.at(x, y) && ++differing <= 5)
                ADD_FAILURE() << "per cell " << describePixel(reference, x, y) << ", prepared "
                              << describePixel(prepared, x, y);
    EXPECT_EQ(differing, 0);
}

Picture drawnByCell(const Map& map) {
    clearFramebuffer();
    map.draw();
    return readFramebuffer();
}

Picture drawnPrepared(const Map& map) {
    ArenaRenderer::prepare(&map);
    clearFramebuffer();
    ArenaRenderer::draw();
    return readFramebuffer();
}

// Both drawings take the map's pictures, loaded from the data root.
void loadTilePictures(const std::string& dataRoot) {
    setDataRoot(dataRoot);
    Map::loadResources();
}

class ArenaRendererTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { openGameWindow(); }
    void SetUp() override { loadTilePictures(CORRIVANE_BUILD_DIR); }
    void TearDown() override { ArenaRenderer::prepare(nullptr); }
};

TEST_F(ArenaRendererTest, TheGamesArenasLookTheSameInAFewBatches) {
    for (int number = 1; number <= ResourceFiles::MAP_COUNT; ++number) {
        SCOPED_TRACE("arena " + std::to_string(number));
        const std::string path = ResourceFiles::mapPicture(number);
        const Map map{InvTexture(path.c_str())};
        const Picture reference = drawnByCell(map);
        const Picture prepared = drawnPrepared(map);
        expectSamePixels(reference, prepared);
        // Sand, then one batch for each piece picture the arena uses.
        EXPECT_LE(ArenaRenderer::batchCount(), 8);
    }
}

TEST_F(ArenaRendererTest, EveryKindOfWallCellLooksTheSame) {
    const Map map(Layout::fromRows(EVERY_WALL_CASE));
    bool seen[16] = {};
    for (int x = 1; x < map.getWidth() - 1; ++x)
        for (int y = 1; y < map.getHeight() - 1; ++y)
            if (!map.isFree(x, y))
                seen[wallNeighbours(map, x, y)] = true;
    for (int mask = 0; mask < 16; ++mask)
        ASSERT_TRUE(seen[mask]) << "the arena lacks a wall cell with neighbours " << mask;

    expectSamePixels(drawnByCell(map), drawnPrepared(map));
}

TEST_F(ArenaRendererTest, AnArenaWiderThanTheWindowIsCutAlike) {
    const Map map(Layout::fromRows(ringRows(35, 26)));
    ASSERT_LT(map.tileToScreen(0, 0).x, 16.0f) << "the first column starts left of the window";
    expectSamePixels(drawnByCell(map), drawnPrepared(map));
}

// A session draws the arena it holds now: a second arena replaces the first
// one's prepared form, and with the map unloaded nothing is drawn.
TEST_F(ArenaRendererTest, TheSessionDrawsTheArenaItHoldsNow) {
    EngineScreen screen(EngineScreen::NO_RESOURCES);
    screen.setState(STATE_GAME);
    for (const std::vector<std::string>& rows : {EVERY_WALL_CASE, ringRows(31, 23)}) {
        screen.adoptMap(new Map(Layout::fromRows(rows)), 1);
        clearFramebuffer();
        screen.draw();
        const Picture shown = readFramebuffer();
        expectSamePixels(drawnByCell(Map(Layout::fromRows(rows))), shown);
    }
    screen.unload();
    EXPECT_EQ(ArenaRenderer::batchCount(), 0);
}

// Pictures of 40 x 40 drawn centred on a 32-pixel grid overlap their
// neighbours by 8 pixels, so a later cell's sand covers part of an earlier
// cell's piece: batches by picture would show the piece on top instead.
class OversizedTiles : public ArenaRendererTest {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(fs::path(folder.getPath()) / "Resource" / "tile");
        for (int piece = 0; piece < 7; ++piece)
            writeTile(ResourceFiles::TILE_PIECES[piece],
                      Rgba{static_cast<uint8_t>(40 * piece), 60, 200, 160}, PngForm::RGBA_32);
        writeTile(ResourceFiles::SAND, Rgba{230, 200, 140, 255}, PngForm::RGB_24);
        loadTilePictures(folder.getPath());
    }
    void TearDown() override {
        ArenaRendererTest::TearDown();
        loadTilePictures(CORRIVANE_BUILD_DIR);
    }

    // A frame of another shade, so the corners of a turned picture differ.
    void writeTile(const char* gamePath, Rgba colour, PngForm form) {
        Picture picture(40, 40, 4, colour);
        Rgba frame = colour;
        frame.r = static_cast<uint8_t>(255 - colour.r);
        picture.fillRect(0, 0, 40, 6, frame);
        picture.fillRect(0, 0, 6, 40, frame);
        writePng(folder.file(gamePath), picture, form);
    }

    TempFolder folder;
};

TEST_F(OversizedTiles, KeepThePerCellOrder) {
    const Map map(Layout::fromRows(EVERY_WALL_CASE));
    const Picture reference = drawnByCell(map);
    const Picture prepared = drawnPrepared(map);
    expectSamePixels(reference, prepared);
    EXPECT_GT(ArenaRenderer::batchCount(), 8) << "sand and pieces alternate cell by cell";
}

} // namespace
