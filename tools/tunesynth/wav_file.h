#pragma once
// Writes a stereo loop as a 16-bit PCM WAV file.
#include <string>

#include "band.h"

bool writeWav(const std::string& path, const StereoLoop& loop);
