// Layout pictures written by the test and the game's own arenas, read on the
// processor and through OpenGL under the private display, and the arena drawn.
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

std::vector<Vector2> allSpawns(Map& map) {
    map.resetSpawns();
    std::vector<Vector2> spawns;
    for (int i = 0; i < MAX_PLAYERS; ++i)
        spawns.push_back(map.nextSpawn());
    return spawns;
}

const std::vector<Vector2> SPAWNS_IN_COLUMN_ORDER = {{2, 3}, {2, 7}, {5, 1}, {9, 0}};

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
