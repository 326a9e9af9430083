#pragma once
// Plain shapes without a texture: the dark panels behind on-screen text and
// the ring that marks a helicopter. The texture state and the colour are put
// back as they were for the textured drawing that follows.
#include "engine/color.h"
#include "engine/vector2.h"

namespace Shapes {

void fillRect(float left, float top, float width, float height, const Color& colour);
void ring(Vector2 centre, float radius, float thickness, const Color& colour);

} // namespace Shapes
