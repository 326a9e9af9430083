#pragma once
// Writes the small PNG fixtures of the tests in the three forms the game's
// image loader meets: 24-bit RGB, 32-bit RGBA and 8-bit palette.
#include <string>

#include "support/picture.h"

enum class PngForm {
    RGB_24,
    RGBA_32,
    // One palette entry per distinct colour (at most 256), with a
    // transparency chunk when any colour is not opaque.
    PALETTE_8,
};

// Throws std::runtime_error when the file cannot be written or a palette
// would need more than 256 colours.
void writePng(const std::string& path, const Picture& picture, PngForm form);
