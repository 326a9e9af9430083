// The arena built from text rows and from real layout pictures read back
// through OpenGL under the private display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/inv_texture.h"
#include "engine/resource_path.h"
#include "game/map.h"
#include "game/resource_files.h"
#include "support/display.h"
#include "support/png_writer.h"

namespace {

struct PieceAt {
    int x, y;
    int32_t piece;
    float rotation;
};

void expectPieces(const Map& map, const std::vector<PieceAt>& expected, const char* what) {
    for (const PieceAt& e : expected) {
        const Tile tile = map.getTile(e.x, e.y);
        EXPECT_EQ(tile.piece, e.piece) << what << " at (" << e.x << ", " << e.y << ")";
        EXPECT_EQ(tile.rotation, e.rotation) << what << " at (" << e.x << ", " << e.y << ")";
    }
}

std::vector<Vector2> allSpawns(Map& map) {
    map.resetSpawns();
    std::vector<Vector2> spawns;
    for (int i = 0; i < MAX_PLAYERS; ++i)
        spawns.push_back(map.nextSpawn());
    return spawns;
}

// Blue at (5, 1), (2, 7), (2, 3) and (9, 0), met column by column.
const std::vector<std::string> SCATTERED_SPAWNS = {
    ".........S", //
    ".....S....", //
    "..........", //
    "..S.......", //
    "..........", //
    "..........", //
    "..........", //
    "..S.......", //
};
const std::vector<Vector2> SPAWNS_IN_COLUMN_ORDER = {{2, 3}, {2, 7}, {5, 1}, {9, 0}};

TEST(MapSpawns, AreNumberedColumnByColumn) {
    Map map(Layout::fromRows(SCATTERED_SPAWNS));
    EXPECT_EQ(allSpawns(map), SPAWNS_IN_COLUMN_ORDER);
}

TEST(MapSpawnsDeathTest, ALayoutNeedsExactlyFourSpawns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> three = {"S.S.", "....", "S..."};
    const std::vector<std::string> five = {"S.S.S", ".....", "S...S"};
    const char* refusal = "Assertion failed: currentSpawn == MAX_PLAYERS, file map";
    EXPECT_DEATH(Map(Layout::fromRows(three)), refusal);
    // A fifth spawn is only counted, never stored past the four slots (the
    // sanitizer build would stop on the write before this check).
    EXPECT_DEATH(Map(Layout::fromRows(five)), refusal);
    EXPECT_DEATH(Map(Layout::fromRows({"####", "####"})), refusal);
}

TEST(MapSpawns, PastTheFourthTheyAreHandedOutAgainFromTheFirst) {
    Map map(Layout::fromRows(SCATTERED_SPAWNS));
    // Straight after loading all four count as handed out.
    EXPECT_EQ(map.nextSpawn(), SPAWNS_IN_COLUMN_ORDER[0]);
    map.resetSpawns();
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < MAX_PLAYERS; ++i)
            EXPECT_EQ(map.nextSpawn(), SPAWNS_IN_COLUMN_ORDER[i]) << "round " << round;
    map.resetSpawns();
    map.nextSpawn();
    map.resetSpawns();
    EXPECT_EQ(map.nextSpawn(), SPAWNS_IN_COLUMN_ORDER[0]) << "a reset starts from spawn 0";
}

TEST(MapPieces, TheCrowdFramesAClosedBorderWithoutEntries) {
    const Map map(Layout::fromRows({
        "######", //
        "#S..S#", //
        "#....#", //
        "#S..S#", //
        "######", //
    }));
    expectPieces(map,
                 {
                     {0, 0, 6, 0.0f},
                     {5, 0, 6, 270.0f},
                     {0, 4, 6, 90.0f},
                     {5, 4, 6, 180.0f},
                     {1, 0, 5, 0.0f},
                     {4, 0, 5, 0.0f},
                     {1, 4, 5, 180.0f},
                     {3, 4, 5, 180.0f},
                     {0, 1, 5, 90.0f},
                     {0, 3, 5, 90.0f},
                     {5, 1, 5, 270.0f},
                     {5, 2, 5, 270.0f},
                     {1, 1, -1, 0.0f},
                     {2, 2, -1, 0.0f},
                 },
                 "closed border");
    EXPECT_TRUE(map.getTile(0, 2).solid);
    EXPECT_FALSE(map.getTile(2, 2).solid);
    EXPECT_FALSE(map.getTile(1, 1).solid) << "a spawn is floor";
    EXPECT_FALSE(map.hasEntries());
    EXPECT_TRUE(map.getEntries().empty());
}

// One interior wall at (2, 2) with each combination of walls around it.
TEST(MapPieces, AnInteriorWallIsChosenByItsFourNeighbours) {
    const struct {
        bool up, down, left, right;
        int32_t piece;
        float rotation;
    } cases[] = {
        {false, false, false, false, 4, 0.0f}, {true, false, false, false, 1, 180.0f},
        {false, true, false, false, 1, 0.0f},  {false, false, true, false, 1, 270.0f},
        {false, false, false, true, 1, 90.0f}, {true, true, false, false, 2, 0.0f},
        {false, false, true, true, 2, 90.0f},  {true, false, true, false, 0, 180.0f},
        {true, false, false, true, 0, 90.0f},  {false, true, false, true, 0, 0.0f},
        {false, true, true, false, 0, 270.0f}, {false, true, true, true, 3, 270.0f},
        {true, false, true, true, 3, 90.0f},   {true, true, false, true, 3, 0.0f},
        {true, true, true, false, 3, 180.0f},  {true, true, true, true, 0, 0.0f},
    };
    for (const auto& c : cases) {
        std::vector<std::string> rows = {"S...S", ".....", "..#..", ".....", "S...S"};
        if (c.up)
            rows[1][2] = '#';
        if (c.down)
            rows[3][2] = '#';
        if (c.left)
            rows[2][1] = '#';
        if (c.right)
            rows[2][3] = '#';
        const Map map(Layout::fromRows(rows));
        const Tile centre = map.getTile(2, 2);
        EXPECT_EQ(centre.piece, c.piece) << rows[1] << "/" << rows[2] << "/" << rows[3];
        EXPECT_EQ(centre.rotation, c.rotation) << rows[1] << "/" << rows[2] << "/" << rows[3];
    }
}

TEST(MapPieces, BlocksAreClassifiedCellByCell) {
    const Map twoByTwo(Layout::fromRows({
        "S....S", //
        "......", //
        "..##..", //
        "..##..", //
        "......", //
        "S....S", //
    }));
    expectPieces(twoByTwo,
                 {{2, 2, 0, 0.0f}, {3, 2, 0, 270.0f}, {2, 3, 0, 90.0f}, {3, 3, 0, 180.0f}},
                 "2 x 2 block");

    const Map threeByThree(Layout::fromRows({
        "S.....S", //
        ".......", //
        "..###..", //
        "..###..", //
        "..###..", //
        ".......", //
        "S.....S", //
    }));
    expectPieces(threeByThree,
                 {
                     {3, 3, 0, 0.0f}, // walled in on all sides: Wall Corner, not Wall Single
                     {3, 2, 3, 270.0f},
                     {3, 4, 3, 90.0f},
                     {2, 3, 3, 0.0f},
                     {4, 3, 3, 180.0f},
                     {2, 2, 0, 0.0f},
                     {4, 4, 0, 180.0f},
                 },
                 "3 x 3 block");
}

TEST(MapPieces, BorderCellsCountAsWallNeighbours) {
    const Map map(Layout::fromRows({
        "#######", //
        "##...S#", //
        "#S....#", //
        "#.....#", //
        "#S...S#", //
        "#######", //
    }));
    expectPieces(map, {{1, 1, 0, 180.0f}}, "interior cell in the border's corner");
}

TEST(MapEntries, LieOutsideTheGapsColumnsFirstThenRows) {
    // 10 x 8 with gaps at (0, 0), (4, 0), (7, 7), (9, 3) and (0, 5).
    const Map map(Layout::fromRows({
        ".###.#####", //
        "#S......S#", //
        "#........#", //
        "#.........", //
        "#........#", //
        ".........#", //
        "#S......S#", //
        "#######.##", //
    }));
    const std::vector<Vector2> expected = {{0, -1}, {4, -1}, {7, 8}, {-1, 0}, {10, 3}, {-1, 5}};
    EXPECT_EQ(map.getEntries(), expected);
    EXPECT_TRUE(map.hasEntries());
    EXPECT_EQ(map.getTile(4, 0).piece, -1) << "a gap shows sand only";
}

TEST(MapEntries, ARandomEntryComesFromTheSeededGenerator) {
    const Map map(Layout::fromRows({
        "##.##.##", //
        "#S....S#", //
        ".......#", //
        "#S....S#", //
        "########", //
    }));
    const std::vector<Vector2>& entries = map.getEntries();
    ASSERT_EQ(entries.size(), 3u);
    std::srand(1234);
    std::vector<int> draws;
    for (int i = 0; i < 30; ++i)
        draws.push_back(std::rand());
    std::srand(1234);
    for (int draw : draws)
        EXPECT_EQ(map.getRandomEntry(), entries[draw % 3]);
}

TEST(MapEntries, AClosedArenaHasNoEntryAndUsesNoRandomNumber) {
    const Map map(Layout::fromRows({"#####", "#S.S#", "#S.S#", "#####"}));
    ASSERT_FALSE(map.hasEntries());
    std::srand(77);
    const int expected = std::rand();
    std::srand(77);
    EXPECT_EQ(map.getRandomEntry(), Vector2(-1.0f, -1.0f));
    EXPECT_EQ(std::rand(), expected);
}

class MapQueries : public ::testing::Test {
  protected:
    // 10 x 8; walls at (8, 5), (4, 2), (4, 3) and (0, 4), which is on the border.
    Map map{Layout::fromRows({
        "S........S", //
        "..........", //
        "....#.....", //
        "....#.....", //
        "#.........", //
        "........#.", //
        "..........", //
        "S........S", //
    })};
};

TEST_F(MapQueries, FreeAndInBoundsAgreeOnTheGridAndBeyond) {
    const struct {
        int x, y;
        bool inBounds, free;
    } cases[] = {
        {-1, 3, false, true},  {10, 3, false, true},    {3, -1, false, true}, {3, 8, false, true},
        {0, 0, true, true},    {9, 7, true, true},      {8, 5, true, false},  {0, 4, true, false},
        {-1, -1, false, true}, {100, 100, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map.inBounds(c.x, c.y), c.inBounds) << c.x << ", " << c.y;
        EXPECT_EQ(map.isFree(c.x, c.y), c.free) << c.x << ", " << c.y;
    }
    EXPECT_EQ(map.getWidth(), 10);
    EXPECT_EQ(map.getHeight(), 8);
}

TEST_F(MapQueries, LinesIncludeBothEndsAndNeverMeetTilesOffTheGrid) {
    const struct {
        int x1, y1, x2, y2;
        bool clear;
        const char* what;
    } cases[] = {
        {2, 5, 8, 5, false, "the far end itself is solid"},
        {8, 5, 2, 5, false, "the same row the other way round"},
        {8, 5, 9, 5, false, "the near end itself is solid"},
        {2, 5, 7, 5, true, "stops short of the wall"},
        {9, 5, 12, 5, true, "beyond the grid nothing blocks"},
        {-3, 4, -1, 4, true, "left of the border wall"},
        {-1, 4, 3, 4, false, "through the border wall"},
        {4, 0, 4, 7, false, "down a column through walls"},
        {4, 7, 4, 4, true, "up a column to just below the walls"},
        {4, 5, 4, 1, false, "up through the walls"},
        {8, 5, 8, 5, true, "one tile is always clear"},
        {1, 2, 6, 7, false, "different rows: only the upper row is scanned"},
        {1, 7, 6, 2, false, "the upper row whichever end it belongs to"},
        {1, 5, 9, 6, false, "row 5 holds the wall at (8, 5)"},
        {1, 6, 9, 5, false, "row 5 is the smaller one"},
        {1, 0, 9, 6, true, "row 0 is free"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.isLineClear(c.x1, c.y1, c.x2, c.y2), c.clear) << c.what;
}

TEST(MapScreen, TilesAreCentredInTheWindowWithTruncatedOrigins) {
    const struct {
        int width, height;
        int x, y;
        float screenX, screenY;
    } cases[] = {
        {30, 20, 0, 0, 32.0f, 64.0f},     {30, 20, -1, 0, 0.0f, 64.0f},
        {30, 20, 29, 19, 960.0f, 672.0f}, {32, 24, 0, 0, 0.0f, 0.0f},
        {33, 24, 0, 0, -16.0f, 0.0f},     {33, 25, 1, 1, 16.0f, 16.0f},
        {40, 30, 0, 0, -128.0f, -96.0f},  {5, 4, 3, -2, 528.0f, 256.0f},
    };
    for (const auto& c : cases) {
        std::vector<std::string> rows(c.height, std::string(c.width, '.'));
        rows[0][0] = rows[0][1] = rows[1][0] = rows[1][1] = 'S';
        const Map map(Layout::fromRows(rows));
        EXPECT_EQ(map.tileToScreen(c.x, c.y), Vector2(c.screenX, c.screenY))
            << c.width << " x " << c.height << " tile " << c.x << ", " << c.y;
    }
}

TEST(MapTilesDeathTest, ACellOutsideTheGridIsNeverRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Map map(Layout::fromRows(SCATTERED_SPAWNS));
    EXPECT_DEATH(map.getTile(10, 0), "inBounds");
    EXPECT_DEATH(map.getTile(0, -1), "inBounds");
}

// Layout pictures written by the test and read back through OpenGL.
class MapPictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { openGameWindow(); }

    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "corrivane-map-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        for (const std::string& file : files)
            unlink(file.c_str());
        rmdir(folder.c_str());
    }

    Layout readLayout(const Picture& picture, PngForm form) {
        const std::string path = folder + "/layout" + std::to_string(files.size()) + ".png";
        writePng(path, picture, form);
        files.push_back(path);
        // The game reads its arenas on the processor; it must see what the
        // texture's read-back sees, cell for cell.
        const InvTexture texture(path.c_str());
        const Layout readBack = Layout::fromPicture(texture);
        const Layout fromFile = Layout::fromFile(path);
        EXPECT_EQ(fromFile.width, readBack.width);
        EXPECT_EQ(fromFile.height, readBack.height);
        EXPECT_EQ(fromFile.cells, readBack.cells) << "the file and its texture differ";
        return fromFile;
    }

    std::string folder;
    std::vector<std::string> files;
};

const Rgba BLACK = {0, 0, 0, 255};
const Rgba BLUE = {0, 0, 255, 255};
const Rgba SAND_COLOUR = {230, 200, 140, 255};

// A border with gaps, a scatter of walls and four spawns: no two columns
// alike, so a sheared read-back would show.
Picture patternedLayout(int width, int height) {
    Picture picture(width, height, 3, SAND_COLOUR);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const bool gap = (x + 2 * y) % 7 == 3;
            if ((border && !gap) || (!border && (3 * x + 5 * y) % 11 == 0))
                picture.set(x, y, BLACK);
        }
    picture.set(1, 2, BLUE);
    picture.set(width / 2, 1, BLUE);
    picture.set(width / 2, height - 2, BLUE);
    picture.set(width - 2, 3, BLUE);
    return picture;
}

LayoutCell expectedCell(Rgba colour) {
    if (colour == BLACK)
        return LAYOUT_SOLID;
    return colour == BLUE ? LAYOUT_SPAWN : LAYOUT_FLOOR;
}

void expectLayoutMatches(const Layout& layout, const Picture& picture, const char* form) {
    ASSERT_EQ(layout.width, picture.getWidth()) << form;
    ASSERT_EQ(layout.height, picture.getHeight()) << form;
    int mismatches = 0;
    for (int x = 0; x < layout.width; ++x)
        for (int y = 0; y < layout.height; ++y)
            if (layout.at(x, y) != expectedCell(picture.at(x, y)) && ++mismatches <= 5)
                ADD_FAILURE() << form << ": cell (" << x << ", " << y << ")";
    EXPECT_EQ(mismatches, 0) << form;
}

TEST_F(MapPictures, EveryFormOfPngReadsBackCellForCell) {
    const struct {
        PngForm form;
        int width, height;
        const char* what;
    } cases[] = {
        {PngForm::RGB_24, 32, 24, "24-bit, the game's size"},
        {PngForm::RGB_24, 37, 9, "24-bit, odd width with padded rows"},
        {PngForm::RGBA_32, 31, 23, "32-bit, odd width"},
        {PngForm::PALETTE_8, 33, 11, "palette, odd width"},
        {PngForm::RGB_24, MAX_ARENA_SIDE, MAX_ARENA_SIDE, "24-bit, the largest arena"},
        {PngForm::PALETTE_8, 3, MAX_ARENA_SIDE, "palette, a narrow one"},
    };
    for (const auto& c : cases) {
        const Picture picture = patternedLayout(c.width, c.height);
        expectLayoutMatches(readLayout(picture, c.form), picture, c.what);
    }
}

TEST_F(MapPictures, TheGamesArenasReadOnTheProcessorAsTheirTexturesReadBack) {
    setDataRoot(CORRIVANE_BUILD_DIR);
    for (int number = 1; number <= ResourceFiles::MAP_COUNT; ++number) {
        const std::string path = ResourceFiles::mapPicture(number);
        const InvTexture texture(path.c_str());
        const Layout readBack = Layout::fromPicture(texture);
        const Layout fromFile = Layout::fromFile(path);
        EXPECT_EQ(fromFile.width, readBack.width) << path;
        EXPECT_EQ(fromFile.height, readBack.height) << path;
        EXPECT_EQ(fromFile.cells, readBack.cells) << path;
    }
}

TEST_F(MapPictures, OnlyRedGreenAndBlueDecide) {
    const struct {
        Rgba colour;
        LayoutCell cell;
        const char* what;
    } cases[] = {
        {{0, 0, 0, 0}, LAYOUT_SOLID, "transparent black is still solid"},
        {{0, 0, 0, 255}, LAYOUT_SOLID, "black"},
        {{0, 0, 200, 255}, LAYOUT_FLOOR, "dark blue is floor, not a spawn"},
        {{0, 0, 255, 0}, LAYOUT_SPAWN, "transparent pure blue is a spawn"},
        {{0, 255, 255, 255}, LAYOUT_FLOOR, "cyan"},
        {{255, 0, 255, 255}, LAYOUT_FLOOR, "magenta"},
        {{0, 128, 0, 255}, LAYOUT_FLOOR, "green"},
        {{255, 255, 255, 255}, LAYOUT_FLOOR, "white"},
        // Four bits a channel decide, as the read-back always gave them.
        {{8, 8, 8, 255}, LAYOUT_SOLID, "near black, 8 of 255"},
        {{9, 0, 0, 255}, LAYOUT_FLOOR, "9 of 255 red is not black"},
        {{8, 8, 247, 255}, LAYOUT_SPAWN, "near pure blue"},
        {{0, 0, 246, 255}, LAYOUT_FLOOR, "246 of 255 blue is not pure"},
    };
    const int count = sizeof(cases) / sizeof(cases[0]);
    Picture picture(count, 1, 4, {255, 255, 255, 255});
    for (int i = 0; i < count; ++i)
        picture.set(i, 0, cases[i].colour);
    for (const PngForm form : {PngForm::RGBA_32, PngForm::PALETTE_8}) {
        const Layout layout = readLayout(picture, form);
        ASSERT_EQ(layout.width, count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(layout.at(i, 0), cases[i].cell) << cases[i].what;
    }
}

TEST_F(MapPictures, AMapBuiltFromAPictureTakesItsSpawnsInColumnOrder) {
    Picture picture(10, 8, 3, SAND_COLOUR);
    for (const Vector2& spawn : SPAWNS_IN_COLUMN_ORDER)
        picture.set(static_cast<int>(spawn.x), static_cast<int>(spawn.y), BLUE);
    picture.set(4, 0, BLACK);
    const std::string path = folder + "/spawns.png";
    writePng(path, picture, PngForm::PALETTE_8);
    files.push_back(path);
    const InvTexture texture(path.c_str());
    Map map(texture);
    EXPECT_EQ(allSpawns(map), SPAWNS_IN_COLUMN_ORDER);
    EXPECT_EQ(map.getWidth(), 10);
    EXPECT_EQ(map.getHeight(), 8);
    EXPECT_FALSE(map.isFree(4, 0));
    EXPECT_EQ(map.getTile(4, 0).piece, 5) << "crowd on the top row";
}

// Refusals name the picture's file, so the player knows which one is wrong.
TEST_F(MapPictures, ALayoutTooLargeOrWithTheWrongSpawnsIsRefusedByItsFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string tooLarge = "Assertion failed: layout.width <= MAX_ARENA_SIDE && "
                                 "layout.height <= MAX_ARENA_SIDE, file map \\(";
    const struct {
        Picture picture;
        std::string refusal;
        const char* what;
    } cases[] = {
        {patternedLayout(MAX_ARENA_SIDE + 1, 10), tooLarge, "one column too many"},
        {patternedLayout(10, MAX_ARENA_SIDE + 1), tooLarge, "one row too many"},
        {patternedLayout(2000, 2000), tooLarge, "2000 x 2000"},
        {Picture(10, 8, 3, SAND_COLOUR),
         "Assertion failed: currentSpawn == MAX_PLAYERS, file map \\(", "no spawn"},
    };
    for (const auto& c : cases) {
        // The death test runs the test again in a folder of its own: only the name is the same.
        const std::string name = "refused" + std::to_string(files.size()) + ".png";
        const std::string path = folder + "/" + name;
        writePng(path, c.picture, PngForm::RGB_24);
        files.push_back(path);
        const InvTexture texture(path.c_str());
        EXPECT_DEATH(Map(texture, path), c.refusal + ".*/" + name + "\\)") << c.what;
    }
}

// The texel a 32 x 32 picture drawn centred on the anchor and turned by a
// multiple of 90 degrees (counter-clockwise on the screen) shows at offset
// (dx, dy) from the tile's top-left pixel.
Rgba turnedTexel(const std::vector<Rgba>& texels, int dx, int dy, float rotation) {
    const int quarterTurns = static_cast<int>(rotation / 90.0f) % 4;
    int u = dx, v = dy;
    for (int i = 0; i < quarterTurns; ++i) {
        const int oldU = u;
        u = 31 - v;
        v = oldU;
    }
    return texels[v * 32 + u];
}

// Each cell shows the sand, and over it the cell's piece at its rotation.
TEST_F(MapPictures, DrawingLaysSandThenTheTurnedPieceOnEveryCell) {
    setDataRoot(CORRIVANE_BUILD_DIR);
    Map::loadResources();
    const Map map(Layout::fromRows({
        "###.####", //
        "#S..#.S#", //
        "#.#.#..#", //
        "..#.##..", //
        "#S.....#", //
        "#S##.###", //
    }));
    std::vector<std::vector<Rgba>> pieces;
    for (const char* path : ResourceFiles::TILE_PIECES)
        pieces.push_back(readTexels(InvTexture(path)));
    const std::vector<Rgba> sand = readTexels(InvTexture(ResourceFiles::SAND));

    clearFramebuffer();
    map.draw();
    const Picture drawn = readFramebuffer();

    for (int x = 0; x < map.getWidth(); ++x)
        for (int y = 0; y < map.getHeight(); ++y) {
            const Tile tile = map.getTile(x, y);
            const Vector2 anchor = map.tileToScreen(x, y);
            int wrong = 0;
            for (int dy = 0; dy < 32; ++dy)
                for (int dx = 0; dx < 32; ++dx) {
                    Rgba expected = sand[dy * 32 + dx];
                    if (tile.piece >= 0)
                        expected = blendOver(turnedTexel(pieces[tile.piece], dx, dy, tile.rotation),
                                             expected);
                    const Rgba shown = drawn.at(static_cast<int>(anchor.x) - 16 + dx,
                                                static_cast<int>(anchor.y) - 16 + dy);
                    if (!isNear(shown, expected, 3))
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "cell (" << x << ", " << y << ") piece " << tile.piece << " at "
                                << tile.rotation;
        }
    Picture outside = drawn;
    const Vector2 topLeft = map.tileToScreen(0, 0);
    outside.fillRect(static_cast<int>(topLeft.x) - 16, static_cast<int>(topLeft.y) - 16,
                     static_cast<int>(topLeft.x) - 16 + 32 * map.getWidth(),
                     static_cast<int>(topLeft.y) - 16 + 32 * map.getHeight(), Rgba());
    EXPECT_EQ(countPixels(outside, [](Rgba c) { return c != Rgba(); }), 0)
        << "nothing drawn beyond the arena";
}

} // namespace
