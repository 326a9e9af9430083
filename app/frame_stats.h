#pragma once
// How fast this machine really draws: with CORRIVANE_FRAME_STATS set and the
// trace on, a trace line "draws per second N" about once a second.
#include <cstdint>

// Called after every buffer swap with the wall clock of that draw.
void countDraw(uint32_t nowMs);
