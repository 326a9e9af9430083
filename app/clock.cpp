#include "app/clock.h"

#include <time.h>

static uint64_t monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Counted from the program's start (the clock is read while its statics are
// set up), so the main loop's first pass, long past a frame time into the
// run, draws at once instead of waiting one more frame.
static const uint64_t programStart = monotonicMs();

uint32_t wallClockMs() {
    return static_cast<uint32_t>(monotonicMs() - programStart);
}
