// mapgen: turns an arena drawn as text into the layout picture the game reads.
//   mapgen <grid.txt> <layout.png>
// One character per tile: '#' wall or crowd (black), 'S' a helicopter's spawn
// point (pure blue), '.' sand floor. Every row must be as long as the first.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "mapgen_png.h"

namespace {

struct Grid {
    std::vector<std::string> rows;
    std::string error;
};

Grid readGrid(const std::string& path) {
    Grid grid;
    std::ifstream in(path);
    if (!in) {
        grid.error = "cannot read " + path;
        return grid;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const size_t bad = line.find_first_not_of("#S.");
        const int rowNumber = static_cast<int>(grid.rows.size()) + 1;
        if (bad != std::string::npos) {
            grid.error = "row " + std::to_string(rowNumber) + ": '" + line[bad] +
                         "' is not one of '#', 'S', '.'";
            return grid;
        }
        if (!grid.rows.empty() && line.size() != grid.rows.front().size()) {
            grid.error = "row " + std::to_string(rowNumber) + " is " + std::to_string(line.size()) +
                         " wide, the first is " + std::to_string(grid.rows.front().size());
            return grid;
        }
        grid.rows.push_back(line);
    }
    if (grid.rows.empty())
        grid.error = path + " holds no rows";
    return grid;
}

void tileColour(char tile, uint8_t* rgb) {
    // The sand stays well clear of black and of blue, also once the game has
    // reduced every channel to four bits.
    static const uint8_t wall[3] = {0, 0, 0};
    static const uint8_t spawn[3] = {0, 0, 255};
    static const uint8_t sand[3] = {214, 178, 122};
    const uint8_t* colour = tile == '#' ? wall : tile == 'S' ? spawn : sand;
    for (int channel = 0; channel < 3; ++channel)
        rgb[channel] = colour[channel];
}

RgbImage toImage(const Grid& grid) {
    RgbImage image;
    image.width = static_cast<int>(grid.rows.front().size());
    image.height = static_cast<int>(grid.rows.size());
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            tileColour(grid.rows[y][x],
                       &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3]);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mapgen <grid.txt> <layout.png>\n");
        return 2;
    }
    const Grid grid = readGrid(argv[1]);
    if (!grid.error.empty()) {
        std::fprintf(stderr, "mapgen: %s: %s\n", argv[1], grid.error.c_str());
        return 1;
    }
    if (!writeFile(argv[2], encodePng(toImage(grid)))) {
        std::fprintf(stderr, "mapgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
