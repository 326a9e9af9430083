/*
 * Derives the expected look of the screen from the built picture files and compares it with
 * screenshots. Pictures are loaded through builtPicture, then cropped or turned into new copies,
 * and matchOpaque counts the differing pixels. The arena layout is read from a map picture in the
 * same way, one tile a pixel, and then answers questions about solid tiles.
 */
#include "support/screen_pictures.h"

#include <filesystem>
#include <stdexcept>

#include "game/resource_files.h"
#include "support/build_tree.h"
#include "support/picture_file.h"
#include "support/png_writer.h"

namespace {

// The game reads layouts back at 4 bits a channel.
int nibble(uint8_t value) {
    // Rounds to the nearest of 16 steps: 8 gives 247 / 255 = 0, 9 gives 262 / 255 = 1, and 247 is
    // the lowest value that reaches 15.
    return (value * 15 + 127) / 255;
}

} // namespace

Picture builtPicture(const std::string& resourcePath) {
    return readPictureFile(buildFolder() + "/" + resourcePath);
}

Picture cropped(const Picture& picture, int left, int top, int width, int height) {
    Picture part(width, height, picture.getChannels());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int fromX = left + x, fromY = top + y;
            // The rectangle may hang over the picture's edge. With left = -2 the first two columns
            // have no source and stay as the new Picture was made.
            if (fromX >= 0 && fromY >= 0 && fromX < picture.getWidth() &&
                fromY < picture.getHeight())
                part.set(x, y, picture.at(fromX, fromY));
        }
    return part;
}

Picture turnedCounterClockwise(const Picture& picture, int quarterTurns) {
    Picture turned = picture;
    // The double remainder brings negative turns into 0 to 3: -1 becomes 3 and 5 becomes 1.
    for (int turn = 0; turn < ((quarterTurns % 4) + 4) % 4; ++turn) {
        const Picture before = turned;
        turned = Picture(before.getHeight(), before.getWidth(), before.getChannels());
        // A quarter turn counter-clockwise: the right column becomes the top row.
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                turned.set(y, before.getWidth() - 1 - x, before.at(x, y));
    }
    return turned;
}

// Partly see-through pixels are skipped, since what lies behind them shows too. An opaque pixel
// that falls off the screen counts as mismatched. A sprite without opaque pixels gives 0 of 0, so
// callers need to look at opaque as well.
OpaqueMatch matchOpaque(const Picture& screen, const Picture& sprite, int left, int top,
                        int tolerance) {
    OpaqueMatch match;
    for (int y = 0; y < sprite.getHeight(); ++y)
        for (int x = 0; x < sprite.getWidth(); ++x) {
            const Rgba colour = sprite.at(x, y);
            if (colour.a != 255)
                continue;
            ++match.opaque;
            const int sx = left + x, sy = top + y;
            const bool inside =
                sx >= 0 && sy >= 0 && sx < screen.getWidth() && sy < screen.getHeight();
            if (!inside || !isNear(screen.at(sx, sy), colour, tolerance))
                ++match.mismatched;
        }
    return match;
}

bool ArenaLayout::isSolid(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    // Tiles are stored column by column: at height 20, tile (2, 5) is at index 45.
    return solid[static_cast<size_t>(x) * height + y];
}

// The starting tile is not counted: from (1, 3) going right with (5, 3) solid, the run is 3. dx
// and dy must not both be 0, or the walk would never leave its tile.
int ArenaLayout::freeRun(Tile from, int dx, int dy) const {
    int run = 0;
    for (int x = from.x + dx, y = from.y + dy; x >= 0 && y >= 0 && x < width && y < height;
         x += dx, y += dy) {
        if (isSolid(x, y))
            break;
        ++run;
    }
    return run;
}

ArenaLayout readArenaLayout(int number) {
    const Picture picture = builtPicture(ResourceFiles::mapPicture(number));
    ArenaLayout layout;
    layout.width = picture.getWidth();
    layout.height = picture.getHeight();
    layout.solid.assign(static_cast<size_t>(layout.width) * layout.height, false);
    for (int x = 0; x < layout.width; ++x)
        for (int y = 0; y < layout.height; ++y) {
            const Rgba c = picture.at(x, y);
            // Colours are compared after the reduction to 4 bits, so near-black such as (8, 8, 8)
            // is solid as well. Alpha plays no part.
            const int r = nibble(c.r), g = nibble(c.g), b = nibble(c.b);
            if (r == 0 && g == 0 && b == 0)
                layout.solid[static_cast<size_t>(x) * layout.height + y] = true;
            else if (r == 0 && g == 0 && b == 15)
                layout.spawns.push_back(Tile{x, y});
        }
    return layout;
}

std::string keepScreenshot(const Picture& shot, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(buildFolder()) / "screenshots";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + ".png")).string();
    // Any channel count other than 4 is written as 24-bit RGB.
    writePng(path, shot, shot.getChannels() == 4 ? PngForm::RGBA_32 : PngForm::RGB_24);
    return path;
}
