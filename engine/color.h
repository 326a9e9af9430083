#pragma once
// RGBA drawing tint, nominally 0..1 per channel; nothing clamps it.

struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    Color() = default;
    Color(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    // Sixteen steps per channel, as texels come back from a 4-bit read-back.
    static Color fromNibbles(int r, int g, int b, int a) {
        return Color(r / 15.0f, g / 15.0f, b / 15.0f, a / 15.0f);
    }

    void apply() const;
};
