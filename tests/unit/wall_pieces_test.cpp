// The wall pictures against the arena's own autotiling: for every way an
// interior wall cell can have wall neighbours, the map picks a piece and a
// rotation; the built picture, turned as the game turns it, must carry the
// wall's cross-section to exactly the sides that have a wall neighbour and
// leave the other sides clear, so that walls join without seams and never
// run into the sand.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "game/map.h"
#include "game/resource_files.h"
#include "support/build_tree.h"

namespace {

constexpr int SIZE = 32;
constexpr int TOLERANCE = 8; // per channel, for the smoothing of curved outlines

struct Texel {
    int r = 0, g = 0, b = 0, a = 0;
};

using TilePicture = std::array<std::array<Texel, SIZE>, SIZE>; // [y][x]

TilePicture loadTile(const std::string& gamePath) {
    TilePicture tile{};
    SDL_Surface* surface = IMG_Load((buildFolder() + "/" + gamePath).c_str());
    if (surface == nullptr) {
        ADD_FAILURE() << gamePath << ": " << IMG_GetError();
        return tile;
    }
    EXPECT_EQ(surface->w, SIZE) << gamePath;
    EXPECT_EQ(surface->h, SIZE) << gamePath;
    const int bytes = surface->format->BytesPerPixel;
    for (int y = 0; y < SIZE && y < surface->h; ++y)
        for (int x = 0; x < SIZE && x < surface->w; ++x) {
            const Uint8* p =
                static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bytes;
            Uint32 value = 0;
            for (int i = 0; i < bytes; ++i)
                value |= static_cast<Uint32>(p[i]) << (8 * i);
            Uint8 r, g, b, a;
            SDL_GetRGBA(value, surface->format, &r, &g, &b, &a);
            tile[y][x] = {r, g, b, a};
        }
    SDL_FreeSurface(surface);
    return tile;
}

// The tile as it appears on the screen when drawn at a positive angle of a
// quarter turn: counter-clockwise, the picture's top edge going to the left.
TilePicture turnedQuarter(const TilePicture& picture) {
    TilePicture turned{};
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
            turned[y][x] = picture[x][SIZE - 1 - y];
    return turned;
}

TilePicture turned(TilePicture picture, float degrees) {
    const int quarters = static_cast<int>(degrees / 90.0f + 0.5f) % 4;
    for (int i = 0; i < quarters; ++i)
        picture = turnedQuarter(picture);
    return picture;
}

enum Side { UP, DOWN, LEFT, RIGHT };
const char* const SIDE_NAMES[4] = {"top", "bottom", "left", "right"};

// The texels along one edge, left to right or top to bottom.
std::vector<Texel> edge(const TilePicture& tile, Side side) {
    std::vector<Texel> texels;
    for (int i = 0; i < SIZE; ++i) {
        switch (side) {
        case UP:
            texels.push_back(tile[0][i]);
            break;
        case DOWN:
            texels.push_back(tile[SIZE - 1][i]);
            break;
        case LEFT:
            texels.push_back(tile[i][0]);
            break;
        case RIGHT:
            texels.push_back(tile[i][SIZE - 1]);
            break;
        }
    }
    return texels;
}

bool near(const Texel& a, const Texel& b) {
    if (a.a == 0 && b.a == 0)
        return true; // fully transparent: the colour does not show
    return std::abs(a.r - b.r) <= TOLERANCE && std::abs(a.g - b.g) <= TOLERANCE &&
           std::abs(a.b - b.b) <= TOLERANCE && std::abs(a.a - b.a) <= TOLERANCE;
}

// Where two edges differ, or -1.
int firstDifference(const std::vector<Texel>& a, const std::vector<Texel>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i]))
            return static_cast<int>(i);
    return -1;
}

int firstVisible(const std::vector<Texel>& texels) {
    for (size_t i = 0; i < texels.size(); ++i)
        if (texels[i].a != 0)
            return static_cast<int>(i);
    return -1;
}

// The cross-section every joining edge must show: the top edge of Wall Line.
std::vector<Texel> wallCrossSection() {
    return edge(loadTile(ResourceFiles::TILE_PIECES[2]), UP);
}

// A 7 x 7 arena whose centre cell is a wall with the given wall neighbours;
// the border ring is floor, so only interior rules apply.
std::vector<std::string> arenaAround(const std::array<bool, 4>& walls) {
    std::vector<std::string> rows = {"S.....S", ".......", ".......", ".......",
                                     ".......", ".......", "S.....S"};
    rows[3][3] = '#';
    if (walls[UP])
        rows[2][3] = '#';
    if (walls[DOWN])
        rows[4][3] = '#';
    if (walls[LEFT])
        rows[3][2] = '#';
    if (walls[RIGHT])
        rows[3][4] = '#';
    return rows;
}

std::string describe(const std::array<bool, 4>& walls) {
    std::ostringstream text;
    text << "walls";
    for (int side = 0; side < 4; ++side)
        if (walls[side])
            text << " " << SIDE_NAMES[side];
    if (!walls[UP] && !walls[DOWN] && !walls[LEFT] && !walls[RIGHT])
        text << " none";
    return text.str();
}

// Every neighbourhood of an interior wall cell but the one walled on all four
// sides: there the arena keeps its first piece, Wall Corner at 0, which can
// only join two of the four (see the arena's autotiling).
std::vector<std::array<bool, 4>> neighbourhoods() {
    std::vector<std::array<bool, 4>> all;
    for (int bits = 0; bits < 15; ++bits)
        all.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0});
    return all;
}

class WallPieces : public ::testing::TestWithParam<std::array<bool, 4>> {};

TEST(WallCrossSection, IsTheSameSeenFromEitherEndSoAnyQuarterTurnJoins) {
    const std::vector<Texel> section = wallCrossSection();
    const std::vector<Texel> reversed(section.rbegin(), section.rend());
    EXPECT_EQ(firstDifference(section, reversed), -1);
    EXPECT_EQ(section.front().a, 0) << "the wall must leave sand beside it";
    EXPECT_EQ(section[SIZE / 2].a, 255) << "the wall must be solid in the middle";
}

TEST_P(WallPieces, JoinExactlyTheSidesThatHaveWallNeighbours) {
    const std::array<bool, 4> walls = GetParam();
    const Map map(Layout::fromRows(arenaAround(walls)));
    const Tile cell = map.getTile(3, 3);
    ASSERT_GE(cell.piece, 0);
    ASSERT_LE(cell.piece, 4) << "an interior wall shows a wall piece";
    const TilePicture onScreen =
        turned(loadTile(ResourceFiles::TILE_PIECES[cell.piece]), cell.rotation);
    const std::vector<Texel> section = wallCrossSection();

    for (int side = 0; side < 4; ++side) {
        const std::vector<Texel> texels = edge(onScreen, static_cast<Side>(side));
        if (walls[side]) {
            EXPECT_EQ(firstDifference(texels, section), -1)
                << ResourceFiles::TILE_PIECES[cell.piece] << " at " << cell.rotation << ": its "
                << SIDE_NAMES[side] << " edge does not continue the wall";
        } else {
            EXPECT_EQ(firstVisible(texels), -1)
                << ResourceFiles::TILE_PIECES[cell.piece] << " at " << cell.rotation << ": its "
                << SIDE_NAMES[side] << " edge runs into the sand";
        }
    }
}

std::string neighbourhoodName(const ::testing::TestParamInfo<std::array<bool, 4>>& info) {
    std::string name = describe(info.param);
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryNeighbourhood, WallPieces, ::testing::ValuesIn(neighbourhoods()),
                         neighbourhoodName);

} // namespace
