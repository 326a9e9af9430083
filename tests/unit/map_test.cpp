// The arena built from text rows: its spawns, entries, wall pieces and tile
// queries. No display: the layout pictures are map_pictures_test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/resource_path.h"
#include "game/map.h"
#include "game/resource_files.h"

namespace {

// What getTile must report for one cell: piece is an index into the tile pictures or -1 for none,
// rotation is in degrees.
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
    // The reset makes the list start at spawn 0 however many were handed out before; afterwards
    // all four count as handed out again.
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
// Smaller x first, then smaller y: (2, 3) and (2, 7) share column 2, while (9, 0), the first a
// reader of the rows would meet, comes last.
const std::vector<Vector2> SPAWNS_IN_COLUMN_ORDER = {{2, 3}, {2, 7}, {5, 1}, {9, 0}};

TEST(MapSpawns, AreNumberedColumnByColumn) {
    Map map(Layout::fromRows(SCATTERED_SPAWNS));
    EXPECT_EQ(allSpawns(map), SPAWNS_IN_COLUMN_ORDER);
}

TEST(MapSpawnsDeathTest, ALayoutNeedsExactlyFourSpawns) {
    // The threadsafe style runs the test program anew for each death check, which then repeats
    // this test up to that statement, instead of carrying on from a fork.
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
    // One spawn is taken so that the reset has something to undo; without the reset the next would
    // be spawn 1.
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
    // Piece 6 fills the corners and piece 5 the edges. At rotation 0 they belong to the top left
    // corner and the top edge, and each further 90 degrees moves them on counter-clockwise: left,
    // bottom, right for the edges.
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
    // All sixteen combinations. No wall beside it gives piece 4, one gives 1, two opposite give 2,
    // two at a corner give 0, three give 3 and four give 0 again. At rotation 0 piece 1 has its
    // neighbour below, and each further 90 degrees moves that side on to the right, then up, then
    // left.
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
        // The centre and its four neighbours all lie off the border, so the crowd pieces stay out
        // of it. The first index is y and the second x.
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
    // The top left cell has walls to its right and below, which is the corner case at 0 degrees;
    // the other three follow by quarter turns.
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
    // (1, 1) has the border above it at (1, 0) and to its left at (0, 1), so it counts as a wall
    // corner at 180 even with open floor on its other two sides.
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
    // The columns give (0, -1), (4, -1) and (7, 8), then the rows (-1, 0), (10, 3) and (-1, 5).
    // The gap in the corner (0, 0) is met by both passes and so yields two entries, which makes
    // six out of five gaps.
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
    // The draws are recorded first and the same seed is then set again, so getRandomEntry must
    // take exactly one number a call and use it modulo 3. One extra rand would shift all later
    // picks.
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
    // The first number after the seed is noted, and it must still be the next one after
    // getRandomEntry has run: a closed arena may not disturb the sequence other code draws from.
    std::srand(77);
    const int expected = std::rand();
    std::srand(77);
    // (-1, -1) is the answer for no entry. A real entry has one coordinate within the grid's
    // range, so the two cannot be confused.
    EXPECT_EQ(map.getRandomEntry(), Vector2(-1.0f, -1.0f));
    EXPECT_EQ(std::rand(), expected);
}

// A nearly open arena: the spawns sit in the corners and count as floor, so the four walls are the
// only solid cells.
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
    // Off the grid isFree says true while inBounds says false. Being free is therefore no licence
    // to call getTile, which stops the program there.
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
    // A line in one row or one column is scanned between its ends, both included. When both x and
    // y differ, only the row with the smaller y is scanned across the x range: from (1, 7) to (6,
    // 2) that is row 2, x 1 to 6, which meets the wall at (4, 2). A start equal to the end is
    // clear even on a wall.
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
    // The expected values follow x * 32 + (1024 - 32 * width) / 2, and the same with 768 and the
    // height for y. For a width of 30 that is (1024 - 960) / 2 = 32 at column 0; for 33 it is -16,
    // as the arena is then wider than 1024 pixels.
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
        // A Map needs its four spawns; packed into the top left they fit even the 5 x 4 arena.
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

} // namespace
