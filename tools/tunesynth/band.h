#pragma once
// The band: our own brass and drum voices that play a read score into a
// stereo loop. The loop is circular: whatever rings on past the last bar
// (a release, a cymbal) comes out at the start, as it will when the tune
// goes round again, so the seam is as smooth as any other bar line.
#include <string>
#include <vector>

#include "abc_score.h"

struct StereoLoop {
    int sampleRate = 44100;
    std::vector<float> left;
    std::vector<float> right;
};

// Empty when every voice has an instrument of ours, else what is missing.
std::string checkInstruments(const Score& score);

// A loop exactly as long as the score, with every voice played into it.
StereoLoop playScore(const Score& score, int sampleRate);
