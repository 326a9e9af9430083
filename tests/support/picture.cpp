/*
 * Keeps pixels as one packed byte array and does the work tests need on it: bounds-checked reads
 * and writes, clipped fills, searches by a caller's predicate, PPM decoding and alpha blending.
 * Reads and writes of single pixels go through offset(), which throws outside the picture, while
 * data() hands out the raw bytes unchecked. The searches see pixels as Rgba, so they work alike on
 * three and four channels.
 */
#include "support/picture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

std::string describe(const Rgba& colour) {
    char text[48];
    std::snprintf(text, sizeof(text), "(%d, %d, %d, %d)", colour.r, colour.g, colour.b, colour.a);
    return text;
}

std::string describe(const Box& box) {
    char text[80];
    std::snprintf(text, sizeof(text), "x %d..%d, y %d..%d", box.left, box.right, box.top,
                  box.bottom);
    return text;
}

Picture::Picture(int w, int h, int c, Rgba fill) : width(w), height(h), channels(c) {
    // Checked before the resize, since a negative size cast to size_t would ask for a huge buffer.
    // Zero is allowed and gives an empty picture.
    if (w < 0 || h < 0 || (c != 3 && c != 4))
        throw std::invalid_argument("a picture needs a size and 3 or 4 channels");
    bytes.resize(static_cast<size_t>(w) * h * c);
    fillRect(0, 0, w, h, fill);
}

size_t Picture::offset(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw std::out_of_range("pixel outside the picture");
    // With width 10 and 3 channels, pixel (2, 1) starts at byte (1 * 10 + 2) * 3 = 36.
    return (static_cast<size_t>(y) * width + x) * channels;
}

Rgba Picture::at(int x, int y) const {
    const uint8_t* p = bytes.data() + offset(x, y);
    // A three-channel picture stores no alpha, so its pixels read as opaque.
    return Rgba{p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t(255)};
}

void Picture::set(int x, int y, Rgba colour) {
    uint8_t* p = bytes.data() + offset(x, y);
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    if (channels == 4)
        p[3] = colour.a;
}

void Picture::fillRect(int left, int top, int right, int bottom, Rgba colour) {
    // Clipping to the picture keeps set() from throwing; a rectangle wholly outside, or with its
    // edges swapped, paints nothing.
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width); ++x)
            set(x, y, colour);
}

Box findBounds(const Picture& picture, const std::function<bool(Rgba)>& matches) {
    // Starts inside out, so the first match sets all four edges: a lone match at (3, 2) gives x
    // 3..4, y 2..3.
    Box box{picture.getWidth(), picture.getHeight(), 0, 0};
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (matches(picture.at(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    // With no match the box is still inside out; returning Box() makes it compare equal to a
    // default one.
    return box.isEmpty() ? Box() : box;
}

long countPixels(const Picture& picture, const std::function<bool(Rgba)>& matches) {
    long count = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            count += matches(picture.at(x, y)) ? 1 : 0;
    return count;
}

bool isNear(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

namespace {

// Skips white space and comments between the header's fields.
size_t skipSeparators(const std::string& bytes, size_t at) {
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
        } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        } else {
            break;
        }
    }
    return at;
}

int readHeaderNumber(const std::string& bytes, size_t& at) {
    at = skipSeparators(bytes, at);
    const size_t start = at;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
        ++at;
    // Six digits at most keep atoi within int. A sign is not a digit, so negative sizes are
    // refused here too.
    if (at == start || at - start > 6)
        throw std::runtime_error("a PPM header field is not a number");
    return std::atoi(bytes.substr(start, at - start).c_str());
}

} // namespace

Picture decodePpm(const std::string& bytes) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6')
        throw std::runtime_error("not a binary PPM");
    size_t at = 2;
    const int width = readHeaderNumber(bytes, at);
    const int height = readHeaderNumber(bytes, at);
    const int maxValue = readHeaderNumber(bytes, at);
    if (maxValue != 255)
        throw std::runtime_error("only 8-bit PPM is read");
    // Skips exactly one byte, not a run: the first sample may itself have the value of a space or
    // '#'.
    ++at; // the one white space character before the samples
    Picture picture(width, height, 3);
    const size_t size = picture.rowBytes() * height;
    if (bytes.size() < at + size)
        throw std::runtime_error("PPM shorter than its header says");
    std::copy(bytes.begin() + at, bytes.begin() + at + size, picture.data());
    return picture;
}

Rgba blendOver(Rgba top, Rgba under) {
    auto mix = [&](uint8_t t, uint8_t u) {
        // Adding 127 rounds to nearest. For t 200, u 100 and alpha 128: (25600 + 12700 + 127) /
        // 255 = 150.
        return static_cast<uint8_t>((t * top.a + u * (255 - top.a) + 127) / 255);
    };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}
