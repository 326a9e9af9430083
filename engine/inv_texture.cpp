#include "engine/inv_texture.h"

#include <SDL_image.h>
#include <vector>

#include "engine/check.h"
#include "engine/picture_pixels.h"
#include "engine/picture_prefetch.h"
#include "engine/resource_path.h"

void Color::apply() const {
    glColor4f(r, g, b, a);
}

// A picture that PicturePrefetch has ready is used first, and the file is read only otherwise.
// Either surface is freed here, once its pixels are in the texture.
InvTexture::InvTexture(const char* path) {
    SDL_Surface* texture = PicturePrefetch::take(path);
    if (texture == NULL)
        texture = IMG_Load(resourcePath(path).c_str());
    INV_CHECK_DETAIL(texture != NULL, "invtexture", std::string("cannot load ") + path);
    setSurface(texture);
    SDL_FreeSurface(texture);
}

InvTexture::InvTexture(SDL_Surface* surface) {
    setSurface(surface);
}

InvTexture::~InvTexture() {
    release();
}

// Takes Latin-1 text, where renderUtf8 takes UTF-8. Null comes back without a font or when SDL_ttf
// fails; otherwise the caller owns the result. White lets the drawing tint alone give the colour.
InvTexture* InvTexture::renderText(std::string text, TTF_Font* font) {
    if (font == NULL)
        return NULL;
    const SDL_Color white = {255, 255, 255, 0};
    SDL_Surface* surface = TTF_RenderText_Blended(font, text.c_str(), white);
    if (surface == NULL)
        return NULL;
    InvTexture* result = new InvTexture(surface);
    SDL_FreeSurface(surface);
    return result;
}

InvTexture* InvTexture::renderUtf8(const std::string& text, TTF_Font* font) {
    if (font == NULL)
        return NULL;
    const SDL_Color white = {255, 255, 255, 0};
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), white);
    if (surface == NULL)
        return NULL;
    InvTexture* result = new InvTexture(surface);
    SDL_FreeSurface(surface);
    return result;
}

void InvTexture::setSurface(SDL_Surface* surface) {
    const int bytesPerPixel = surface->format->BytesPerPixel;
    if (bytesPerPixel == 3 || bytesPerPixel == 4) {
        textureFormat = bytesPerPixel == 3 ? GL_RGB : GL_RGBA;
        SDL_LockSurface(surface);
        // No pitch is passed on: SDL pads rows to 4 bytes, which is OpenGL's default unpack
        // alignment, so 3-byte rows of odd widths line up.
        upload(surface->w, surface->h, surface->pixels, textureFormat);
        SDL_UnlockSurface(surface);
        return;
    }
    textureFormat = GL_RGBA;
    if (bytesPerPixel == 1 && surface->format->palette != NULL) {
        const std::vector<uint8_t> rgba = paletteToRgba(surface);
        upload(surface->w, surface->h, rgba.data(), textureFormat);
        return;
    }
    SDL_Surface* converted = convertToRgba(surface);
    INV_CHECK(converted != NULL, "invtexture");
    SDL_LockSurface(converted);
    upload(converted->w, converted->h, converted->pixels, textureFormat);
    SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
}

void InvTexture::upload(uint32_t w, uint32_t h, const void* pixels, GLenum format) {
    release();
    glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    // The default minifying filter wants mipmaps; with none uploaded the texture would be
    // incomplete and draw as untextured.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    width = w;
    height = h;
    glBindTexture(GL_TEXTURE_2D, 0);
}

void InvTexture::release() {
    if (textureId == 0)
        return;
    glDeleteTextures(1, &textureId);
    textureId = 0;
}

// Rows come back padded to 4 bytes, that is to an even number of 2-byte texels.
static uint32_t readBackRowLength(uint32_t width) {
    // Width 5 gives 6 and width 4 stays 4. Buffer size and row offsets must both use this length,
    // or odd widths would overrun and skew.
    return (width + 1) & ~1u;
}

static std::vector<uint16_t> readBack(GLuint textureId, uint32_t width, uint32_t height) {
    std::vector<uint16_t> texels(static_cast<size_t>(readBackRowLength(width)) * height);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

static Color fromTexel(uint16_t texel) {
    // GL_BGRA packs blue into the top four bits and alpha into the lowest: 0x0F8F is blue 0, green
    // 15, red 8, alpha 15.
    return Color::fromNibbles((texel >> 4) & 15, (texel >> 8) & 15, (texel >> 12) & 15, texel & 15);
}

// Each call reads the whole texture back, so getPixels suits a scan of many texels. x and y must
// lie below width and height.
Color InvTexture::getPixel(uint32_t x, uint32_t y) const {
    const std::vector<uint16_t> texels = readBack(textureId, width, height);
    return fromTexel(texels[static_cast<size_t>(y) * readBackRowLength(width) + x]);
}

std::vector<Color> InvTexture::getPixels() const {
    const std::vector<uint16_t> texels = readBack(textureId, width, height);
    const uint32_t rowLength = readBackRowLength(width);
    std::vector<Color> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels.push_back(fromTexel(texels[static_cast<size_t>(y) * rowLength + x]));
    return pixels;
}

void InvTexture::setColor(const Color& color) {
    color.apply();
}

void InvTexture::draw(Vector2 position, Vector2 origin, float angle) const {
    drawTransformed(position, origin, angle, 1.0f);
}

void InvTexture::draw(Vector2 position, Vector2 origin, float angle, float scale) const {
    drawTransformed(position, origin, angle, scale);
}

static void texturedQuad(Vector2 a, Vector2 b, Vector2 c, Vector2 d, float z) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(a.x, a.y, z);
    glTexCoord2f(1, 0);
    glVertex3f(b.x, b.y, z);
    glTexCoord2f(1, 1);
    glVertex3f(c.x, c.y, z);
    glTexCoord2f(0, 1);
    glVertex3f(d.x, d.y, z);
    glEnd();
}

void InvTexture::drawTransformed(Vector2 position, Vector2 origin, float angle, float scale) const {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, textureId);
    // OpenGL applies the last transform first: a corner is moved by -origin, turned, scaled, then
    // moved to position. The origin is therefore in unscaled texels: with origin (16, 16), scale
    // 2, angle 0 and position (100, 50), corner (0, 0) lands at (68, 18).
    glTranslatef(position.x, position.y, 1.0f);
    if (scale != 1.0f)
        glScalef(scale, scale, 1.0f);
    glRotatef(angle, 0.0f, 0.0f, -1.0f);
    glTranslatef(-origin.x, -origin.y, 0.0f);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    texturedQuad(Vector2(0, 0), Vector2(w, 0), Vector2(w, h), Vector2(0, h), 0.0f);
    glPopMatrix();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void InvTexture::drawQuad(Vector2 a, Vector2 b, Vector2 c, Vector2 d) const {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, textureId);
    // The corners must go round the outline, or the quad would cross itself. A z of 1 matches the
    // depth drawTransformed gets from its translation.
    texturedQuad(a, b, c, d, 1.0f);
    glPopMatrix();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void reloadTexture(InvTexture*& texture, const char* path) {
    delete texture;
    // Cleared before loading, so the caller's pointer does not dangle if the constructor throws;
    // copies of the old pointer held elsewhere do.
    texture = nullptr;
    texture = new InvTexture(path);
}
