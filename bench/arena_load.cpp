// Loading an arena as the session does (the picture from its file, its
// layout read back, the map built), for the game's own arenas and for
// made-up ones of the largest size allowed and beyond it, in the game's own
// OpenGL window on a private display. Prints the median of the loads.
//
//   arena_load [loads per arena, default 21]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/inv_texture.h"
#include "game/map.h"
#include "game/resource_files.h"
#include "support/display.h"
#include "support/picture.h"
#include "support/png_writer.h"

namespace {

const Rgba BLACK = {0, 0, 0, 255};
const Rgba BLUE = {0, 0, 255, 255};
const Rgba SAND = {230, 200, 140, 255};

// A walled arena with gaps, scattered walls and four spawns.
Picture madeUpArena(int side) {
    Picture picture(side, side, 3, SAND);
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y) {
            const bool border = x == 0 || y == 0 || x == side - 1 || y == side - 1;
            if ((border && (x + y) % 9 != 4) || (!border && (3 * x + 5 * y) % 11 == 0))
                picture.set(x, y, BLACK);
        }
    for (const int x : {1, side / 2, side - 2})
        picture.set(x, 2, BLUE);
    picture.set(2, side - 2, BLUE);
    return picture;
}

double medianLoadSeconds(const std::string& path, int loads) {
    std::vector<double> seconds;
    for (int i = 0; i < loads; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const InvTexture picture(path.c_str());
        const Map map(picture, path);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int loads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    usePrivateDisplay();
    openGameWindow();
    for (int n = 1; n <= ResourceFiles::MAP_COUNT; ++n) {
        const std::string path = ResourceFiles::mapPicture(n);
        std::printf("%-28s %8.2f ms\n", path.c_str(), 1000.0 * medianLoadSeconds(path, loads));
    }
    // Beside the arenas of the build, where the program runs.
    char folder[] = "corrivane-arena-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string path = std::string(folder) + "/largest.png";
    writePng(path, madeUpArena(MAX_ARENA_SIDE), PngForm::RGB_24);
    std::printf("%d x %d arena                %8.2f ms\n", MAX_ARENA_SIDE, MAX_ARENA_SIDE,
                1000.0 * medianLoadSeconds(path, loads));
    // For comparison: the whole picture read back once for every pixel, as
    // the layout was read before.
    const InvTexture picture(path.c_str());
    const auto start = std::chrono::steady_clock::now();
    float sum = 0.0f;
    for (uint32_t x = 0; x < picture.getWidth(); ++x)
        for (uint32_t y = 0; y < picture.getHeight(); ++y)
            sum += picture.getPixel(x, y).b;
    std::printf(
        "%d x %d read back per pixel %8.2f ms (%.0f blue)\n", MAX_ARENA_SIDE, MAX_ARENA_SIDE,
        1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        sum);
    unlink(path.c_str());
    rmdir(folder);
    return 0;
}
