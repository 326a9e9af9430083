#pragma once
// Reads a picture file the way the game does (SDL_image), into RGBA.
#include <string>

#include "support/picture.h"

// Throws std::runtime_error when SDL_image cannot read the file.
Picture readPictureFile(const std::string& path);

// What the picture looks like drawn over black and scaled up by a whole
// factor with nearest sampling, as the window shows it.
Picture overBlackScaled(const Picture& picture, int factor);

// How many pixels of the two pictures, laid one over the other from their
// top-left corners, differ by more than the tolerance in any colour channel.
long countDifferences(const Picture& a, const Picture& b, int tolerance);
