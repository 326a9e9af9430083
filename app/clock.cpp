#include "app/clock.h"

#include <time.h>

static uint64_t monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Taken while the program is being loaded, before main runs.
static const uint64_t processStart = monotonicMs();

// Counted from the start of the process, so start-up has already used up more
// than a frame time when the main loop begins and its first pass draws the
// intro at once.
uint32_t wallClockMs() {
    return static_cast<uint32_t>(monotonicMs() - processStart);
}
