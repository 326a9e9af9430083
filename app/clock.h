#pragma once
// A millisecond wall clock for the main loop's timing. The C runtime's clock()
// counts processor time of every thread on Linux, which the renderer's worker
// threads make run several times faster than the wall.
#include <cstdint>

// Milliseconds since the process started.
uint32_t wallClockMs();
