#pragma once
// How well a computer pilot flies: how fast it reacts and how far ahead it
// looks.

enum class PilotLevel { EASY, NORMAL, HARD };

// "easy", "normal", "hard"
const char* pilotLevelName(PilotLevel level);
// False, leaving level alone, for any other text.
bool parsePilotLevel(const char* text, PilotLevel& level);
