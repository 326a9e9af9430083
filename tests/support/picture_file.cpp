/*
 * Loads an image through SDL_image, converts it to four bytes per pixel and copies it into a
 * Picture, turning a palette's colour key into zero alpha. The other two functions serve
 * comparison: one predicts how a picture looks scaled up over black, the other counts the pixels
 * where two pictures disagree.
 */
#include "support/picture_file.h"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <stdexcept>

namespace {

// R, G, B, A in memory order, whatever the machine's byte order.
SDL_PixelFormat rgbaFormat() {
    SDL_PixelFormat format = {};
    format.BitsPerPixel = 32;
    format.BytesPerPixel = 4;
    // The first byte in memory is the lowest of the 32-bit value on a little-endian machine, so
    // red takes shift 0 there and 24 on a big-endian one.
    const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    format.Rmask = little ? 0x000000ffu : 0xff000000u;
    format.Gmask = little ? 0x0000ff00u : 0x00ff0000u;
    format.Bmask = little ? 0x00ff0000u : 0x0000ff00u;
    format.Amask = little ? 0xff000000u : 0x000000ffu;
    format.Rshift = little ? 0 : 24;
    format.Gshift = little ? 8 : 16;
    format.Bshift = little ? 16 : 8;
    format.Ashift = little ? 24 : 0;
    format.alpha = 255;
    return format;
}

} // namespace

Picture readPictureFile(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr)
        throw std::runtime_error("cannot read " + path + ": " + IMG_GetError());
    // A colour key would blank the keyed colour in the conversion: convert
    // without it and clear the alpha of the keyed texels afterwards.
    const bool keyedPalette =
        loaded->format->BytesPerPixel == 1 && (loaded->flags & SDL_SRCCOLORKEY) != 0;
    // The key and its flag must be read before the next call clears them on the surface.
    const Uint32 key = loaded->format->colorkey;
    SDL_SetColorKey(loaded, 0, 0);
    SDL_PixelFormat format = rgbaFormat();
    SDL_Surface* rgba = SDL_ConvertSurface(loaded, &format, SDL_SWSURFACE);
    if (rgba == nullptr) {
        // The surfaces are plain pointers with no owner, so this one is freed by hand before
        // throwing.
        SDL_FreeSurface(loaded);
        throw std::runtime_error("cannot convert " + path);
    }
    Picture picture(rgba->w, rgba->h, 4);
    SDL_LockSurface(rgba);
    SDL_LockSurface(loaded);
    for (int y = 0; y < rgba->h; ++y) {
        // Copied row by row because an SDL row may be padded: pitch can exceed rowBytes(), while
        // Picture has no gaps.
        std::copy_n(static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch, picture.rowBytes(),
                    picture.data() + y * picture.rowBytes());
        const uint8_t* indices = static_cast<const uint8_t*>(loaded->pixels) + y * loaded->pitch;
        for (int x = 0; keyedPalette && x < rgba->w; ++x)
            if (indices[x] == key)
                picture.data()[y * picture.rowBytes() + x * 4 + 3] = 0;
    }
    SDL_UnlockSurface(loaded);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(loaded);
    return picture;
}

Picture overBlackScaled(const Picture& picture, int factor) {
    Picture result(picture.getWidth() * factor, picture.getHeight() * factor, 3);
    for (int y = 0; y < result.getHeight(); ++y)
        for (int x = 0; x < result.getWidth(); ++x) {
            // Integer division repeats each source pixel: with factor 3, columns 6, 7 and 8 all
            // read column 2.
            const Rgba c = picture.at(x / factor, y / factor);
            auto over = [&c](uint8_t v) { return static_cast<uint8_t>((v * c.a + 127) / 255); };
            result.set(x, y, Rgba{over(c.r), over(c.g), over(c.b), 255});
        }
    return result;
}

long countDifferences(const Picture& a, const Picture& b, int tolerance) {
    long count = 0;
    // Only the area both pictures cover is compared; a difference in size adds nothing to the
    // count.
    const int width = std::min(a.getWidth(), b.getWidth());
    const int height = std::min(a.getHeight(), b.getHeight());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            count += isNear(a.at(x, y), b.at(x, y), tolerance) ? 0 : 1;
    return count;
}
