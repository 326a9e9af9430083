#pragma once
// The last steps from the band's loop to a file: a little room around the
// band, no offset from zero, and a peak level with headroom.
#include "band.h"

// Adds a small hall. The reverberation runs round the loop twice and the
// second round is kept, so the hall's tail at the end of the tune is already
// ringing at its start, as it will when the tune repeats.
void addRoom(StereoLoop& loop, double wet);

// Removes any offset from zero; the loop stays a loop.
void removeOffset(StereoLoop& loop);

// Scales the loop so that its highest peak lies the given decibels below full scale.
void normalise(StereoLoop& loop, double peakDecibels);
