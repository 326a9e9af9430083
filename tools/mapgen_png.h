#pragma once
// A PNG writer for small images whose colours must survive exactly: 8-bit RGB,
// no palette, and the image data in uncompressed deflate blocks, so no zlib is
// needed and nothing is approximated.
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // row by row, three bytes (R, G, B) per pixel
};

// The complete file contents of the image as a PNG.
std::vector<uint8_t> encodePng(const RgbImage& image);

// Writes the bytes to the file; false when the file cannot be written.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
