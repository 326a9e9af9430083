#pragma once
// The application frame: start-up, the main loop and shutdown.
#include <cstdint>

// Runs the whole program; the exit code.
int runGame(int argc, char** argv);

// The draw gate: a frame cap of -1 draws on every pass.
bool isDrawDue(uint32_t now, uint32_t lastDraw, uint32_t frameTime, int frameCap);

// For --gentle: a pass that did not draw rests for REST_MS when the next draw
// is further away than that; with no frame cap every pass draws, so never.
constexpr uint32_t REST_MS = 1;
bool isRestDue(uint32_t now, uint32_t lastDraw, uint32_t frameTime, int frameCap);

// Texturing, blending and the pixel projection every drawing relies on: one
// unit per pixel, origin at the window's top-left corner, y downward.
void setUpOpenGl(int width, int height);
