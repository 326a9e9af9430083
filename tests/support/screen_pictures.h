#pragma once
// What the game's screen should show where, worked out from the built data:
// pictures placed, turned and cropped, the arena layouts read as the game
// reads them, and screenshots kept for people to look at.
#include <string>
#include <vector>

#include "support/picture.h"

// A picture from the build's data, by its "Resource/..." path, in RGBA.
Picture builtPicture(const std::string& resourcePath);

Picture cropped(const Picture& picture, int left, int top, int width, int height);

// Turned by quarter turns counter-clockwise, as the game's drawing angle of
// 90 times that many degrees turns it on the screen.
Picture turnedCounterClockwise(const Picture& picture, int quarterTurns);

// A picture with see-through edges laid on the screen with its top-left
// corner at (left, top): its opaque pixels, and how many of them the screen
// shows otherwise.
struct OpaqueMatch {
    long opaque = 0;
    long mismatched = 0;
};
OpaqueMatch matchOpaque(const Picture& screen, const Picture& sprite, int left, int top,
                        int tolerance);

struct Tile {
    int x = 0;
    int y = 0;
    bool operator==(const Tile& o) const { return x == o.x && y == o.y; }
};

// An arena layout as the game reads it: one pixel a tile, black solid, pure
// blue a spawn point (in the order found column by column).
struct ArenaLayout {
    int width = 0;
    int height = 0;
    std::vector<bool> solid; // by x * height + y
    std::vector<Tile> spawns;

    bool isSolid(int x, int y) const;
    // Free tiles ahead of (x, y) in the direction, up to the first solid one
    // or the border.
    int freeRun(Tile from, int dx, int dy) const;
    // The window point on which tile (x, y) is drawn centred, in a
    // 1024 x 768 window.
    int anchorX(int x) const { return (1024 - width * 32) / 2 + x * 32; }
    int anchorY(int y) const { return (768 - height * 32) / 2 + y * 32; }
};
ArenaLayout readArenaLayout(int number);

// Writes the screenshot to the build's "screenshots" folder as name + ".png";
// the path written.
std::string keepScreenshot(const Picture& shot, const std::string& name);
