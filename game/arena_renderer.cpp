#include "game/arena_renderer.h"

#include <GL/gl.h>
#include <cmath>
#include <vector>

#include "engine/inv_texture.h"
#include "game/map.h"

namespace ArenaRenderer {
namespace {

constexpr int PIECE_COUNT = 7;
constexpr int SAND = PIECE_COUNT; // index of the sand among the pictures
constexpr int PICTURE_COUNT = PIECE_COUNT + 1;
constexpr float HALF_TILE = TILE_SIZE / 2;
// Drawing puts every quad in the plane z = 1, as InvTexture::draw does.
constexpr float QUAD_Z = 1.0f;

// The map's own tile pictures, looked up at each use: a second load of them
// leaves nothing here pointing at the first set.
const InvTexture* picture(int index) {
    return index == SAND ? Map::getSandPicture() : Map::getPiecePicture(index);
}

struct Corner {
    float x, y; // window pixels
    float s, t; // texture coordinates
};

// Quads of one picture (by its index) drawn in one glBegin, four corners each.
struct Batch {
    int picture;
    std::vector<Corner> corners;
};

// A picture without an alpha channel blends to exactly itself, so it may be
// drawn with blending off, which spares reading back what lies beneath.
bool isOpaque(const InvTexture* picture) {
    return picture->getTextureFormat() == GL_RGB;
}

// An opaque piece the size of a tile hides the sand of its cell entirely.
bool hidesSand(const InvTexture* piece) {
    return isOpaque(piece) && piece->getWidth() == TILE_SIZE && piece->getHeight() == TILE_SIZE;
}

std::vector<Batch> batches;

// The turn InvTexture::draw gives by its matrix (about the axis (0, 0, -1)),
// exact for the quarter turns the arena uses.
struct Turn {
    float c, s;
};

Turn turnFor(float degrees) {
    const float quarter = degrees / 90.0f;
    if (quarter == std::floor(quarter)) {
        static const Turn QUARTERS[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        return QUARTERS[((static_cast<int>(quarter) % 4) + 4) % 4];
    }
    const double radians = degrees * M_PI / 180.0;
    return {static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians))};
}

// The picture with its point (16, 16) on the anchor, turned about that point:
// the corners and texture coordinates of InvTexture::draw, worked out here.
void addQuad(int index, Vector2 anchor, float degrees) {
    if (batches.empty() || batches.back().picture != index)
        batches.push_back(Batch{index, {}});
    const Turn turn = turnFor(degrees);
    const float w = static_cast<float>(picture(index)->getWidth());
    const float h = static_cast<float>(picture(index)->getHeight());
    const Corner unturned[4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {w, h, 1, 1}, {0, h, 0, 1}};
    for (const Corner& corner : unturned) {
        const float dx = corner.x - HALF_TILE, dy = corner.y - HALF_TILE;
        batches.back().corners.push_back(Corner{anchor.x + dx * turn.c + dy * turn.s,
                                                anchor.y - dx * turn.s + dy * turn.c, corner.s,
                                                corner.t});
    }
}

void addCell(const Map& map, int32_t x, int32_t y, int index) {
    const Tile tile = map.getTile(x, y);
    if (index == SAND)
        addQuad(SAND, map.tileToScreen(x, y), 0.0f);
    else if (tile.piece == index)
        addQuad(index, map.tileToScreen(x, y), tile.rotation);
}

// Layers may be drawn picture by picture only when no quad reaches into
// another cell: pictures no larger than a tile, turned by quarter turns.
// Otherwise the cells keep the per-cell order, where a later cell may cover
// an earlier one.
bool staysInItsCell(const Map& map) {
    for (int index = 0; index < PICTURE_COUNT; ++index)
        if (picture(index)->getWidth() > TILE_SIZE || picture(index)->getHeight() > TILE_SIZE)
            return false;
    for (int32_t x = 0; x < map.getWidth(); ++x)
        for (int32_t y = 0; y < map.getHeight(); ++y) {
            const float quarter = map.getTile(x, y).rotation / 90.0f;
            if (quarter != std::floor(quarter))
                return false;
        }
    return true;
}

void prepareByPicture(const Map& map) {
    for (int index : {SAND, 0, 1, 2, 3, 4, 5, 6})
        for (int32_t x = 0; x < map.getWidth(); ++x)
            for (int32_t y = 0; y < map.getHeight(); ++y) {
                const int32_t piece = map.getTile(x, y).piece;
                if (index == SAND && piece >= 0 && hidesSand(picture(piece)))
                    continue;
                addCell(map, x, y, index);
            }
}

void prepareByCell(const Map& map) {
    for (int32_t x = 0; x < map.getWidth(); ++x)
        for (int32_t y = 0; y < map.getHeight(); ++y) {
            addCell(map, x, y, SAND);
            const int32_t piece = map.getTile(x, y).piece;
            if (piece >= 0)
                addCell(map, x, y, piece);
        }
}

} // namespace

void prepare(const Map* map) {
    batches.clear();
    if (map == nullptr || picture(SAND) == nullptr)
        return;
    if (staysInItsCell(*map))
        prepareByPicture(*map);
    else
        prepareByCell(*map);
}

void draw() {
    if (batches.empty())
        return;
    const bool blending = glIsEnabled(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (const Batch& batch : batches) {
        const InvTexture* texture = picture(batch.picture);
        if (blending && isOpaque(texture))
            glDisable(GL_BLEND);
        else if (blending)
            glEnable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, texture->getTextureId());
        glBegin(GL_QUADS);
        for (const Corner& corner : batch.corners) {
            glTexCoord2f(corner.s, corner.t);
            glVertex3f(corner.x, corner.y, QUAD_Z);
        }
        glEnd();
    }
    if (blending)
        glEnable(GL_BLEND);
    glPopMatrix();
    glBindTexture(GL_TEXTURE_2D, 0);
}

int batchCount() {
    return static_cast<int>(batches.size());
}

} // namespace ArenaRenderer
