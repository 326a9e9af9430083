#include "app/clock.h"

#include <time.h>

static uint64_t monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Counted from the first reading, so the first draw is due one frame time
// after start-up, as with a clock that starts with the process.
uint32_t wallClockMs() {
    static const uint64_t start = monotonicMs();
    return static_cast<uint32_t>(monotonicMs() - start);
}
