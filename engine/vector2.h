/*
 * Provides value arithmetic on pairs of coordinates: the plain operators return new vectors, and
 * only += and -= change the one they are called on. A default vector is (0, 0).
 */
#pragma once
// A 2-D vector of window pixels, in single precision throughout.

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float x, float y) : x(x), y(y) {}

    float length() const;
    // Spares the square root when lengths are only compared; the other side must then be squared
    // too.
    float lengthSquared() const { return x * x + y * y; }
    Vector2 normalized() const;

    Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    Vector2& operator+=(const Vector2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2 operator*(float s) const { return Vector2(s * x, s * y); }
    // Unlike normalized, this does not test for zero, so s must not be 0.
    Vector2 operator/(float s) const { return Vector2(x / s, y / s); }
    // Exact comparison without a tolerance, so nearly equal results of different calculations
    // count as different.
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
};
