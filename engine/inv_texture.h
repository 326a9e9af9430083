#pragma once
// The engine's one drawable: an OpenGL texture with its size in texels, drawn
// as a single quad placed by position, origin and angle.
#include <cstdint>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/color.h"
#include "engine/vector2.h"

class InvTexture {
  public:
    // Loads an image file; a file that cannot be loaded stops the program.
    explicit InvTexture(const char* path);
    // Uploads a copy of the surface; the caller still owns and frees it.
    explicit InvTexture(SDL_Surface* surface);
    ~InvTexture();
    InvTexture(const InvTexture&) = delete;
    InvTexture& operator=(const InvTexture&) = delete;

    // White anti-aliased text, or null (nothing created) when the font library
    // gives no surface, as for the empty string. The caller owns the result.
    static InvTexture* renderText(std::string text, TTF_Font* font);
    // The same for UTF-8 text, for the game's own messages ("…").
    static InvTexture* renderUtf8(const std::string& text, TTF_Font* font);

    void setSurface(SDL_Surface* surface);
    void upload(uint32_t width, uint32_t height, const void* pixels, GLenum format);
    void release();

    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    uint32_t getTextureId() const { return textureId; }
    bool hasTexture() const { return textureId != 0; }
    GLenum getTextureFormat() const { return textureFormat; }
    Color getPixel(uint32_t x, uint32_t y) const;
    // Every texel, row by row from the top, in one read-back of the texture.
    std::vector<Color> getPixels() const;

    // The colour stays current for every later drawing of any texture.
    static void setColor(const Color& color);

    void draw(Vector2 position, Vector2 origin, float angle) const;
    void draw(Vector2 position, Vector2 origin, float angle, float scale) const;
    void drawQuad(Vector2 a, Vector2 b, Vector2 c, Vector2 d) const;

  private:
    void drawTransformed(Vector2 position, Vector2 origin, float angle, float scale) const;

    GLuint textureId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    GLenum textureFormat = GL_RGBA;
};

// Loads the image file into the pointer, deleting the texture it held before,
// so loading a screen's pictures a second time frees the first set.
void reloadTexture(InvTexture*& texture, const char* path);
