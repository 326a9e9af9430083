#pragma once
// Headless rounds of a local game on a text arena, nothing drawn: each
// helicopter stands still or is flown by a pilot of a level, the herd grows
// by its own rules, and each helicopter's time of death is noted. The same
// seed plays the same round again.
#include <string>
#include <vector>

#include "game/pilot_level.h"

enum class Flier { STILL, EASY, NORMAL, HARD };
const char* flierName(Flier flier);

struct RoundResult {
    double deathSeconds[4] = {-1, -1, -1, -1}; // -1: alive at the end
    double endSeconds = 0;                     // game time played
    int winner = -1;                           // the one left when three had fallen
    bool decided = false;
    int bullsDestroyed = 0; // in collisions of bulls
};

// Resource/maps/mapN.txt of the source folder, as rows of text.
std::vector<std::string> arenaRows(int arena);

// Frames of 1/60 s until every helicopter has fallen, the cap is reached, or
// (with untilDecided) three have fallen.
RoundResult playRound(const std::vector<std::string>& rows, const Flier fliers[4], unsigned seed,
                      double capSeconds, bool untilDecided);

double median(std::vector<double> values);
