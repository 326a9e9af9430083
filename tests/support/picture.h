#pragma once
// Pictures in memory for tests: what the window shows (read back or taken as
// a screenshot) and the small images tests write as fixtures.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;

    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
};

std::string describe(const Rgba& colour);

// An opaque result of drawing `top` over `under` with the game's alpha blending.
Rgba blendOver(Rgba top, Rgba under);

// Rows top first, no padding; 3 bytes per pixel (RGB) or 4 (RGBA).
class Picture {
  public:
    Picture() = default;
    Picture(int width, int height, int channels, Rgba fill = Rgba());

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getChannels() const { return channels; }
    bool isEmpty() const { return width == 0 || height == 0; }

    Rgba at(int x, int y) const;
    void set(int x, int y, Rgba colour);
    void fillRect(int left, int top, int right, int bottom, Rgba colour);

    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    size_t rowBytes() const { return static_cast<size_t>(width) * channels; }

  private:
    size_t offset(int x, int y) const;

    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> bytes;
};

// A pixel rectangle, right and bottom exclusive; empty when nothing matched.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool isEmpty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Box& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::string describe(const Box& box);

// The smallest box around every pixel that matches.
Box findBounds(const Picture& picture, const std::function<bool(Rgba)>& matches);
// How many pixels match.
long countPixels(const Picture& picture, const std::function<bool(Rgba)>& matches);

// Colour distance per channel, ignoring alpha.
bool isNear(Rgba a, Rgba b, int tolerance);

// A binary PPM (P6, maxval 255) as convert writes it; throws on anything else.
Picture decodePpm(const std::string& bytes);
