#pragma once
// The application frame: start-up, the main loop and shutdown.
#include <cstdint>

// Runs the whole program; the exit code.
int runGame(int argc, char** argv);

// The draw gate: a frame cap of -1 draws on every pass.
bool isDrawDue(uint32_t now, uint32_t lastDraw, uint32_t frameTime, int frameCap);
