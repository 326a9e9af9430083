#include "engine/picture_pixels.h"

#include <SDL_image.h>
#include <string>

#include "engine/check.h"
#include "engine/resource_path.h"

namespace {

// As OpenGL stores an 8-bit channel in four bits: to the nearest of 16 steps.
uint8_t toNibble(uint8_t channel) {
    return static_cast<uint8_t>((channel * 15 + 127) / 255);
}

Color fromBytes(const uint8_t* rgba, bool hasAlpha) {
    return Color::fromNibbles(toNibble(rgba[0]), toNibble(rgba[1]), toNibble(rgba[2]),
                              hasAlpha ? toNibble(rgba[3]) : 15);
}

// Rows of 3 or 4 bytes a pixel, each row `pitch` bytes from the last.
void readRows(PicturePixels& picture, const uint8_t* bytes, size_t pitch, int bytesPerPixel) {
    picture.pixels.reserve(static_cast<size_t>(picture.width) * picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = bytes + y * pitch;
        for (uint32_t x = 0; x < picture.width; ++x)
            picture.pixels.push_back(fromBytes(row + x * bytesPerPixel, bytesPerPixel == 4));
    }
}

} // namespace

// SDL's conversion of a colour-keyed palette image blanks the colour of its
// transparent entry along with its alpha; a layout read back with getPixel
// needs that colour, so palette images are expanded here entry by entry.
std::vector<uint8_t> paletteToRgba(SDL_Surface* surface) {
    const SDL_Palette* palette = surface->format->palette;
    const bool keyed = (surface->flags & SDL_SRCCOLORKEY) != 0;
    std::vector<uint8_t> rgba(static_cast<size_t>(surface->w) * surface->h * 4);
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        const Uint8* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            const Uint8 index = row[x];
            const SDL_Color colour =
                index < palette->ncolors ? palette->colors[index] : SDL_Color{0, 0, 0, 0};
            uint8_t* texel = &rgba[(static_cast<size_t>(y) * surface->w + x) * 4];
            texel[0] = colour.r;
            texel[1] = colour.g;
            texel[2] = colour.b;
            texel[3] = keyed && index == surface->format->colorkey ? 0 : 255;
        }
    }
    SDL_UnlockSurface(surface);
    return rgba;
}

// Palette and 16-bit images have no matching OpenGL format: they are
// converted to 32-bit RGBA so that a layout saved as a palette PNG still reads
// back with its own colours.
SDL_Surface* convertToRgba(SDL_Surface* surface) {
    SDL_PixelFormat rgba = {};
    rgba.BitsPerPixel = 32;
    rgba.BytesPerPixel = 4;
    const bool littleEndian = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    rgba.Rmask = littleEndian ? 0x000000ffu : 0xff000000u;
    rgba.Gmask = littleEndian ? 0x0000ff00u : 0x00ff0000u;
    rgba.Bmask = littleEndian ? 0x00ff0000u : 0x0000ff00u;
    rgba.Amask = littleEndian ? 0xff000000u : 0x000000ffu;
    rgba.Rshift = littleEndian ? 0 : 24;
    rgba.Gshift = littleEndian ? 8 : 16;
    rgba.Bshift = littleEndian ? 16 : 8;
    rgba.Ashift = littleEndian ? 24 : 0;
    rgba.alpha = 255;
    return SDL_ConvertSurface(surface, &rgba, SDL_SWSURFACE);
}

PicturePixels PicturePixels::load(const char* path) {
    SDL_Surface* surface = IMG_Load(resourcePath(path).c_str());
    INV_CHECK_DETAIL(surface != NULL, "picturepixels", std::string("cannot load ") + path);
    PicturePixels picture = fromSurface(surface);
    SDL_FreeSurface(surface);
    return picture;
}

// The bytes a texture is made of, in the same three cases.
PicturePixels PicturePixels::fromSurface(SDL_Surface* surface) {
    PicturePixels picture;
    picture.width = static_cast<uint32_t>(surface->w);
    picture.height = static_cast<uint32_t>(surface->h);
    const int bytesPerPixel = surface->format->BytesPerPixel;
    if (bytesPerPixel == 3 || bytesPerPixel == 4) {
        SDL_LockSurface(surface);
        readRows(picture, static_cast<const uint8_t*>(surface->pixels), surface->pitch,
                 bytesPerPixel);
        SDL_UnlockSurface(surface);
        return picture;
    }
    if (bytesPerPixel == 1 && surface->format->palette != NULL) {
        const std::vector<uint8_t> rgba = paletteToRgba(surface);
        readRows(picture, rgba.data(), static_cast<size_t>(surface->w) * 4, 4);
        return picture;
    }
    SDL_Surface* converted = convertToRgba(surface);
    INV_CHECK(converted != NULL, "picturepixels");
    SDL_LockSurface(converted);
    readRows(picture, static_cast<const uint8_t*>(converted->pixels), converted->pitch, 4);
    SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
    return picture;
}
