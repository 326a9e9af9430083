#pragma once
// A picture's pixels read on the processor, with no window and no OpenGL:
// the values a texture of it reads back through getPixels (four bits a
// channel), so what is decided from a picture does not need a display.
#include <cstdint>
#include <vector>

#include <SDL.h>

#include "engine/color.h"

struct PicturePixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Color> pixels; // row by row from the top-left

    // A file of the Resource folder; a picture that cannot be loaded stops the
    // program with a check naming it, as a texture of it would.
    static PicturePixels load(const char* path);
    static PicturePixels fromSurface(SDL_Surface* surface);
};

// Palette and 16-bit images in 32-bit R, G, B, A, as textures are made of them.
std::vector<uint8_t> paletteToRgba(SDL_Surface* surface);
SDL_Surface* convertToRgba(SDL_Surface* surface);
