#pragma once
// The game's main loop as app/frame.cpp runs it, inside a benchmark: updates
// on every pass and a draw whenever the draw gate lets one through, so the
// figure is what a player's screen would show, not how fast drawing alone is.
#include <cstdint>

#include "support/bench_game.h"

// One whole frame: clear, the session's draw, the buffer swap.
void drawGameFrame(EngineScreen& screen);

// The passes of the main loop for a window of wall clock, topping the herd up
// to bulls as it goes: draws per second over the intervals between the first
// draw and the last (0 with fewer than two draws).
double mainLoopDrawsPerSecond(LocalGame& game, int bulls, uint32_t windowMs);
