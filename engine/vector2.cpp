/*
 * Computes length and direction; the zero vector normalises to itself instead of dividing by zero.
 */
#include "engine/vector2.h"

#include <cmath>

float Vector2::length() const {
    const float sum = lengthSquared();
    return std::sqrt(sum);
}

Vector2 Vector2::normalized() const {
    const float len = length();
    if (len == 0.0f)
        return Vector2(0.0f, 0.0f);
    return Vector2(x / len, y / len);
}
