/*
 * Draws single-coloured rectangles and rings in OpenGL's immediate mode. Each function first
 * builds an Untextured guard, which saves the current colour, switches texturing off and sets the
 * shape's colour; when the function returns, its destructor sets the saved colour again and
 * switches texturing on.
 */
#include "engine/shapes.h"

#include <GL/gl.h>
#include <cmath>

namespace {

constexpr int RING_SEGMENTS = 48;
constexpr float TWO_PI = 6.2831853f;

// The current tint of textured drawing, restored after a shape.
Color currentColour() {
    // OpenGL does not allow this query between glBegin and glEnd, so a guard has to be built
    // before glBegin.
    GLfloat now[4];
    glGetFloatv(GL_CURRENT_COLOR, now);
    return Color(now[0], now[1], now[2], now[3]);
}

class Untextured {
  public:
    // The initialiser reads the old colour before the body overwrites it.
    explicit Untextured(const Color& colour) : saved(currentColour()) {
        glDisable(GL_TEXTURE_2D);
        glColor4f(colour.r, colour.g, colour.b, colour.a);
    }
    ~Untextured() {
        glColor4f(saved.r, saved.g, saved.b, saved.a);
        glEnable(GL_TEXTURE_2D);
    }
    Untextured(const Untextured&) = delete;
    Untextured& operator=(const Untextured&) = delete;

  private:
    Color saved;
};

} // namespace

namespace Shapes {

void fillRect(float left, float top, float width, float height, const Color& colour) {
    const Untextured plain(colour);
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(left + width, top);
    glVertex2f(left + width, top + height);
    glVertex2f(left, top + height);
    glEnd();
}

void ring(Vector2 centre, float radius, float thickness, const Color& colour) {
    const Untextured plain(colour);
    // The thickness straddles the radius: radius 20 and thickness 4 give a band from 18 to 22.
    const float inner = radius - thickness / 2, outer = radius + thickness / 2;
    glBegin(GL_QUAD_STRIP);
    // The bound is inclusive: 48 segments need 49 pairs of points, the last falling on the first
    // to close the ring.
    for (int i = 0; i <= RING_SEGMENTS; ++i) {
        const float a = TWO_PI * static_cast<float>(i) / RING_SEGMENTS;
        const float c = std::cos(a), s = std::sin(a);
        glVertex2f(centre.x + c * outer, centre.y + s * outer);
        glVertex2f(centre.x + c * inner, centre.y + s * inner);
    }
    glEnd();
}

} // namespace Shapes
